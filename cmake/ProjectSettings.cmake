# The version as the program and its package show it: 1.0.0 is "1.00".
set(ORVANTA_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}0")
# The licence as both programs' --version and the manual pages state it.
set(ORVANTA_LICENSE_LINE "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>")

# One interface target carries the language level, warnings and Qt strictness
# so every target of ours is built the same way.
add_library(orvanta_build_flags INTERFACE)
target_compile_features(orvanta_build_flags INTERFACE cxx_std_20)
target_compile_options(orvanta_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow)
target_compile_definitions(orvanta_build_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  ORVANTA_VERSION="${ORVANTA_VERSION}"
  ORVANTA_LICENSE_LINE="${ORVANTA_LICENSE_LINE}")

if(ORVANTA_SANITIZE AND ORVANTA_SANITIZE_THREADS)
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: choose one")
endif()
if(ORVANTA_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(orvanta_build_flags INTERFACE ${_san})
  target_link_options(orvanta_build_flags INTERFACE ${_san})
endif()
if(ORVANTA_SANITIZE_THREADS)
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(orvanta_build_flags INTERFACE ${_san})
  target_link_options(orvanta_build_flags INTERFACE ${_san})
endif()

# The test trees link some fifty executables, each with the whole static core:
# GNU ld takes about a second for each, mold a sixth of that. The presets of
# the test trees ask for mold; scripts/setup.sh installs it. Without it the
# default linker does the same job, slower.
option(ORVANTA_USE_MOLD "Link with mold when it is installed" OFF)
if(ORVANTA_USE_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold ORVANTA_HAVE_MOLD)
  if(ORVANTA_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  else()
    message(STATUS "mold is not installed: linking with the default linker")
  endif()
endif()
