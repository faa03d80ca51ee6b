# Outside test cartridges run through the headless runner, one CTest test
# each. tests/testroms/expected.tsv records what every cartridge does now:
#
#   path<TAB>verdict<TAB>reason[<TAB>options]
#
# path is relative to the test-cartridge folder. verdict, for a test
# cartridge (read with --blargg): "pass"; "fail" (any failure) or "fail:N"
# (its first failing sub-test is N, so progress inside a failing test shows
# too); "timeout" (no verdict within the frame limit); "error" (the runner
# cannot load it). For a cartridge without a verdict: "runs" (it runs its
# frames without error) or "broken" (it does not). "skip": no test (see
# its reason). A test passes when the outcome equals the recorded one, so
# any change, better or worse, shows up as a failed test until the table is
# updated (scripts/compat.py --update). options are more runner options for
# that cartridge ("--pal"; "--frames N" overrides the frame limit).
#
# Cartridges found in the folders but missing from the table get a test
# that expects a pass (demos: that they run), so new files are not ignored.

set(ZORVEN_TESTROM_FOLDERS cpu ppu apu mappers input nsf demos fds)
# Disks boot with the built-in substitute BIOS (the real one is no part of
# the project); these options come before a row's own.
set(ZORVEN_TESTROM_fds_OPTIONS --fds-bios builtin)
set(ZORVEN_TESTROM_TABLE ${CMAKE_CURRENT_SOURCE_DIR}/testroms/expected.tsv)
# Frame limit when the table gives none: 7200 frames is two minutes of
# console time, longer than the slowest test needs.
set(ZORVEN_TESTROM_FRAMES 7200)
set(ZORVEN_DEMO_FRAMES 600)

# A test that only fails, saying why: what the suite needs and did not find
# must show as a failure, never as tests quietly left out.
function(zorven_testrom_missing test_name why)
  add_test(NAME ${test_name} COMMAND ${CMAKE_COMMAND} -E echo "${why}")
  set_tests_properties(${test_name} PROPERTIES LABELS "testrom" WILL_FAIL TRUE)
endfunction()

if(NOT IS_DIRECTORY ${ZORVEN_TESTROMS})
  message(WARNING "Test cartridges not found at ${ZORVEN_TESTROMS} (set ZORVEN_TESTROMS): "
                  "the test testrom/folder fails")
  zorven_testrom_missing(testrom/folder
    "test cartridges not found at ${ZORVEN_TESTROMS}: the suite needs them (set ZORVEN_TESTROMS)")
  return()
endif()

# Reads a results table into <prefix><key>_verdict and _options (key: the
# path as a C identifier) and appends its paths to <prefix>rows.
macro(zorven_read_testrom_table table prefix)
  set(${prefix}rows "")
  if(EXISTS ${table})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} table_lines ENCODING UTF-8)
    foreach(line IN LISTS table_lines)
      if(line MATCHES "^#" OR line STREQUAL "")
        continue()
      endif()
      string(REPLACE "\t" ";" fields "${line}")
      list(LENGTH fields nfields)
      if(nfields LESS 2)
        message(WARNING "${table}: bad row: ${line}")
        continue()
      endif()
      list(GET fields 0 path)
      list(GET fields 1 verdict)
      string(MAKE_C_IDENTIFIER "${path}" key)
      list(APPEND ${prefix}rows "${path}")
      set(${prefix}${key}_verdict ${verdict})
      set(${prefix}${key}_options "")
      if(nfields GREATER 3)
        list(GET fields 3 options)
        set(${prefix}${key}_options "${options}")
      endif()
    endforeach()
  endif()
endmacro()

zorven_read_testrom_table(${ZORVEN_TESTROM_TABLE} testrom_)
# The outcome under the cycle-stepped renderer, from expected_new_ppu.tsv
# (path<TAB>verdict, written by scripts/compat.py --update).
zorven_read_testrom_table(${CMAKE_CURRENT_SOURCE_DIR}/testroms/expected_new_ppu.tsv testrom_new_ppu_)
# The outcome on the cycle-exact console, from expected_accurate.tsv.
zorven_read_testrom_table(${CMAKE_CURRENT_SOURCE_DIR}/testroms/expected_accurate.tsv testrom_accurate_)

add_test(NAME testrom/clean-base-directories
         COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/testrom-home)
set_tests_properties(testrom/clean-base-directories PROPERTIES FIXTURES_SETUP testrom_home)

# A test cartridge's test passes when its verdict line is the recorded one
# (the runner's exit status follows the verdict, so it is not looked at).
function(zorven_testrom_expect test_name verdict rom)
  if(verdict STREQUAL "pass")
    set(expect "verdict: passed")
  elseif(verdict STREQUAL "fail")
    set(expect "verdict: failed")
  elseif(verdict MATCHES "^fail:([0-9]+)$")
    set(expect "verdict: failed, code ${CMAKE_MATCH_1} ")
  elseif(verdict STREQUAL "timeout")
    set(expect "verdict: time-out")
  elseif(verdict STREQUAL "error")
    set(expect "zorven-run: cannot (load|run)")
  else()
    message(WARNING "expected table: unknown verdict \"${verdict}\" for ${rom}")
    set(expect "verdict: passed")
  endif()
  set_tests_properties(${test_name} PROPERTIES PASS_REGULAR_EXPRESSION "(^|\n)${expect}")
endfunction()

# A cartridge the table names that is not in the folder, or a folder with
# none, fails as its own test instead of leaving tests out.
set(listed_roms ${testrom_rows} ${testrom_new_ppu_rows} ${testrom_accurate_rows})
list(REMOVE_DUPLICATES listed_roms)
foreach(path IN LISTS listed_roms)
  if(NOT EXISTS ${ZORVEN_TESTROMS}/${path})
    string(REGEX REPLACE "\\.[^.]*$" "" name "${path}")
    zorven_testrom_missing("testrom-missing/${name}"
      "${ZORVEN_TESTROMS}/${path} is listed in tests/testroms/ but not in the folder")
  endif()
endforeach()

foreach(folder IN LISTS ZORVEN_TESTROM_FOLDERS)
  file(GLOB_RECURSE roms RELATIVE ${ZORVEN_TESTROMS}
       ${ZORVEN_TESTROMS}/${folder}/*.nes ${ZORVEN_TESTROMS}/${folder}/*.NES
       ${ZORVEN_TESTROMS}/${folder}/*.nsf ${ZORVEN_TESTROMS}/${folder}/*.NSF
       ${ZORVEN_TESTROMS}/${folder}/*.fds ${ZORVEN_TESTROMS}/${folder}/*.FDS)
  list(SORT roms)
  if(NOT roms)
    zorven_testrom_missing("testrom-missing/${folder}"
      "no cartridges in ${ZORVEN_TESTROMS}/${folder}: the suite needs them")
  endif()
  foreach(rom IN LISTS roms)
    string(MAKE_C_IDENTIFIER "${rom}" key)
    if(DEFINED testrom_${key}_verdict)
      set(verdict "${testrom_${key}_verdict}")
      separate_arguments(options UNIX_COMMAND "${testrom_${key}_options}")
    elseif(folder STREQUAL "demos")
      set(verdict runs)
      set(options "")
    else()
      set(verdict pass)
      set(options "")
    endif()
    if(verdict STREQUAL "skip")
      continue()
    endif()
    list(PREPEND options ${ZORVEN_TESTROM_${folder}_OPTIONS})
    string(REGEX REPLACE "\\.[^.]*$" "" name "${rom}")
    set(test_name "testrom/${name}")
    if(verdict STREQUAL "runs" OR verdict STREQUAL "broken")
      add_test(NAME ${test_name}
               COMMAND zorven-run --frames ${ZORVEN_DEMO_FRAMES} ${options} ${ZORVEN_TESTROMS}/${rom})
      if(verdict STREQUAL "broken")
        set_tests_properties(${test_name} PROPERTIES
          PASS_REGULAR_EXPRESSION "zorven-run: (cannot load|cannot run|the CPU jammed)")
      endif()
    else()
      add_test(NAME ${test_name}
               COMMAND zorven-run --blargg --frames ${ZORVEN_TESTROM_FRAMES} ${options} ${ZORVEN_TESTROMS}/${rom})
      zorven_testrom_expect(${test_name} ${verdict} ${rom})
    endif()
    # The same cartridge under the cycle-stepped renderer, when the second
    # table records it (the PPU, MMC3 and Disk System cartridges).
    if(DEFINED testrom_new_ppu_${key}_verdict AND NOT verdict STREQUAL "runs" AND NOT verdict STREQUAL "broken")
      set(new_ppu_test "testrom-new-ppu/${name}")
      add_test(NAME ${new_ppu_test}
               COMMAND zorven-run --new-ppu --blargg --frames ${ZORVEN_TESTROM_FRAMES} ${options}
                       ${ZORVEN_TESTROMS}/${rom})
      zorven_testrom_expect(${new_ppu_test} ${testrom_new_ppu_${key}_verdict} ${rom})
      set_tests_properties(${new_ppu_test} PROPERTIES LABELS "testrom;new-ppu;${folder}" TIMEOUT 300
        ENVIRONMENT "ZORVEN_HOME=${CMAKE_BINARY_DIR}/testrom-home/new-ppu-${key}"
        FIXTURES_REQUIRED testrom_home)
    endif()
    # The same cartridge on the cycle-exact console (every cartridge with a
    # verdict but the NSF files, which always play on the classic one).
    if(DEFINED testrom_accurate_${key}_verdict AND NOT verdict STREQUAL "runs" AND NOT verdict STREQUAL "broken")
      set(accurate_test "testrom-accurate/${name}")
      add_test(NAME ${accurate_test}
               COMMAND zorven-run --accurate --blargg --frames ${ZORVEN_TESTROM_FRAMES} ${options}
                       ${ZORVEN_TESTROMS}/${rom})
      zorven_testrom_expect(${accurate_test} ${testrom_accurate_${key}_verdict} ${rom})
      set_tests_properties(${accurate_test} PROPERTIES LABELS "testrom;accurate;${folder}" TIMEOUT 300
        ENVIRONMENT "ZORVEN_HOME=${CMAKE_BINARY_DIR}/testrom-home/accurate-${key}"
        FIXTURES_REQUIRED testrom_home)
    endif()
    # Each cartridge gets a fresh base directory of its own, so a battery
    # save left by an earlier run (a test's result code in $6000 RAM, say)
    # can never feed the next run, and nothing lands in the user's folder.
    set_tests_properties(${test_name} PROPERTIES LABELS "testrom;${folder}" TIMEOUT 300
      ENVIRONMENT "ZORVEN_HOME=${CMAKE_BINARY_DIR}/testrom-home/${key}"
      FIXTURES_REQUIRED testrom_home)
  endforeach()
endforeach()
