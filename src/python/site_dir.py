"""Prints the folder under PREFIX (argv[1]) where this Python finds packages,
relative to PREFIX, so that cmake --install --prefix moves it along."""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
default = sysconfig.get_path("platlib")
if prefix == "/usr" and "deb_system" in schemes:
    site = sysconfig.get_path("platlib", "deb_system")  # /usr/lib/python3/dist-packages
elif os.path.dirname(os.path.dirname(os.path.dirname(default))) == prefix:
    site = default  # e.g. /usr/local/lib/python3.11/dist-packages on Debian
else:
    site = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
print(os.path.relpath(site, prefix))
