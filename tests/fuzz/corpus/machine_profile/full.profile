# a Windows XP machine
os_platform = nt
os_version = 5.1
os_build = 2600
os_service_pack = 3.0
os_csd = Service Pack 3
os_product_type = 1
processor = x86
lcid_user = 0x0409
lcid_system = 1031
admin = 1
windows = Shell_TrayWnd, Notepad
