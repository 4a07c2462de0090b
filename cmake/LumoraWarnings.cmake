# Warning flags shared by every Lumora target.
add_library(lumora_warnings INTERFACE)
target_compile_options(lumora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow-uncaptured-local -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(LUMORA_WERROR)
  target_compile_options(lumora_warnings INTERFACE -Werror)
endif()

if(LUMORA_SANITIZE STREQUAL "address")
  # Address only: clang 14's UBSan cannot emit debug info for coroutine frames.
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
elseif(LUMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
