# -DKELVANE_SANITIZE=ON builds everything with ASan and UBSan; any report aborts the test.
# -O1 keeps the stack traces readable while running several times faster than -O0; line
# tables (-g1) are all the reports need.
if(KELVANE_SANITIZE)
  # These options set the optimisation and debug levels. Debug's own -g would only stand in
  # front of them, and in front of the release command line that the generated code is
  # compiled with here (kelvane_generated_code in cmake/BuildSpeed.cmake).
  set(CMAKE_C_FLAGS_DEBUG "")
  set(CMAKE_CXX_FLAGS_DEBUG "")
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# -DKELVANE_FUZZ=ON instruments everything for libFuzzer; fuzz/ links the targets.
if(KELVANE_FUZZ)
  # A UBSan finding aborts, so that libFuzzer keeps it as a crash.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()
