# The hardening Debian builds its own packages with, as dpkg-buildflags
# gives it with every feature on: fortified libc calls, the stack
# protector, read-only relocations bound at start (relro, bindnow), and
# position-independent executables (the compiler's default on Debian).
# Optimisation and debug information stay with the build type, and the
# source-path mapping is left out so that every checkout shares one ccache.
# Not for the sanitizer and fuzz builds, which instrument the code
# themselves.
option(KELDAN_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(KELDAN_HARDENING AND NOT KELDAN_SANITIZE AND NOT KELDAN_FUZZ)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
    set(KELDAN_DEB_${kind} ${flags})
  endforeach()
  add_compile_options(${KELDAN_DEB_CPPFLAGS} ${KELDAN_DEB_CXXFLAGS})
  add_link_options(${KELDAN_DEB_LDFLAGS})
  message(STATUS "Debian hardening: ${KELDAN_DEB_CPPFLAGS} ${KELDAN_DEB_CXXFLAGS} ${KELDAN_DEB_LDFLAGS}")
endif()
