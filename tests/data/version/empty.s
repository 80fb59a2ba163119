# An image without any resources: the linker needs one object.
	.text
	ret
