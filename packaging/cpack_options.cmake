# Read by cpack before it makes the packages. The Debian generator puts a shared summary before
# every component's description; each description begins with its own.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
