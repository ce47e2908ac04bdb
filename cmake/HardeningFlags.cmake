# Debian's hardening flags for every program built here: stack protector, stack clash
# protection, fortified C library calls, read-only relocations bound at start (relro, bind-now)
# and format-string checks. They come from dpkg-buildflags when it is installed, so a package
# follows the distribution's current choice (hardening=+all); elsewhere the same list is used.
# Only the hardening flags are taken: the build type keeps choosing optimisation and debug info.
# A sanitizer or fuzzing build takes none of them: the sanitizers bring their own checks, and
# fortified calls would hide faults from them.

option(CORVENDI_HARDENING "Build with Debian's hardening flags" ON)
if(NOT CORVENDI_HARDENING OR CORVENDI_SANITIZE OR CORVENDI_FUZZ)
  set(CORVENDI_HARDENED OFF)
  return()
endif()
set(CORVENDI_HARDENED ON)

set(hardening_compile -fstack-protector-strong -fstack-clash-protection -fcf-protection
    -Wformat -Werror=format-security)
set(hardening_fortify -D_FORTIFY_SOURCE=2)
set(hardening_link -Wl,-z,relro -Wl,-z,now)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  set(from_dpkg_compile)
  set(from_dpkg_fortify)
  set(from_dpkg_link)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=")
        list(APPEND from_dpkg_fortify ${flag})
      elseif(flag MATCHES "^-(fstack-protector|fstack-clash-protection|fcf-protection|Wformat|Werror=format-security)")
        list(APPEND from_dpkg_compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
        list(APPEND from_dpkg_link ${flag})
      endif()
    endforeach()
  endforeach()
  if(from_dpkg_compile AND from_dpkg_fortify AND from_dpkg_link)
    # Older dpkg-buildflags (before 1.22) leave out stack clash and control-flow protection,
    # which the compiler has: they are always on here.
    list(APPEND from_dpkg_compile -fstack-clash-protection -fcf-protection)
    list(REMOVE_DUPLICATES from_dpkg_compile)
    set(hardening_compile ${from_dpkg_compile})
    set(hardening_fortify ${from_dpkg_fortify})
    set(hardening_link ${from_dpkg_link})
  endif()
endif()

add_compile_options(${hardening_compile})
# Fortified calls need the optimiser; an unoptimised build would only warn about them.
foreach(flag -U_FORTIFY_SOURCE ${hardening_fortify})
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
endforeach()
add_link_options(${hardening_link})
message(STATUS "Hardening: ${hardening_compile} ${hardening_fortify} ${hardening_link}")
