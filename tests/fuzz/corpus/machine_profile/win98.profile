os_platform = 9x
os_version = 4.10
os_csd = " A "
lcid_user = 0x407
