# The Windows tests run under Wine on "wine desks": a prefix with its own wineserver and X
# display each, made by scripts/test-windows.sh, which hands ctest a resource list of them.
# A test that needs the desktop to itself (it moves the mouse, takes the focus, writes the
# settings key) holds one desk; such tests run side by side on different desks.
#
# Called at the top of a test folder: the tests that say RESOURCE_LOCK wine-desktop, wherever
# in the folder they are added, hold a desk instead, and the test programs of the folder run
# through tests/win32/wine_desk.sh, which picks the desk's prefix and display.
#
# Such a test starts Wine some tens of times, each start a few tenths of a second of CPU on
# a quiet machine and many seconds on a busy one: its time limit, there to end a test that
# hangs, is at least BUZZMOTE_WINE_TEST_TIMEOUT seconds, so that a busy machine does not
# end one that is only slow (and leave its program running on the desk for the next test).
function(buzzmote_wine_desks)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/win32/wine_desk.sh
      ${CMAKE_CROSSCOMPILING_EMULATOR} PARENT_SCOPE)
  cmake_language(DEFER CALL _buzzmote_wine_desks_hold)
endfunction()

set(BUZZMOTE_WINE_TEST_TIMEOUT 900 CACHE STRING "The least time limit of a Windows test on a desk")

function(_buzzmote_wine_desks_hold)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} RESOURCE_LOCK locks)
    if(locks AND "wine-desktop" IN_LIST locks)
      list(REMOVE_ITEM locks wine-desktop)
      get_test_property(${test} TIMEOUT limit)
      if(NOT limit OR limit LESS BUZZMOTE_WINE_TEST_TIMEOUT)
        set(limit ${BUZZMOTE_WINE_TEST_TIMEOUT})
      endif()
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}" RESOURCE_GROUPS winedesk:1
                                              TIMEOUT ${limit})
    endif()
  endforeach()
endfunction()
