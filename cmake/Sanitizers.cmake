# -DKELVANE_SANITIZE=ON builds everything with ASan and UBSan; any report aborts the test.
# -O1 keeps the stack traces readable while running several times faster than -O0; line
# tables (-g1) are all the reports need.
if(KELVANE_SANITIZE)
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
