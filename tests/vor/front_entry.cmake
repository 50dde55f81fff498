# The entry points once per kernel-table column, forced with
# ZARN_VOR_PROCESSOR_IDX in a fresh process each (the column is detected once).
# A column this processor cannot run (AVX-512 here) is ignored by the library.
foreach(col 0 1 2 3 4 5 6 7 9)
  add_test(NAME vor.VorEntry.column_${col}
           COMMAND vor_test_entry --gtest_filter=VorEntry.ColumnInUse:VorEntry.ResultsEverySpelling:VorEntry.CallersMxcsrUnchanged:VorEntry.ElementErrorInAThreadsPieceHasItsWholeVectorIndex:VorEntry.ElementReportsInPlaceShowTheArguments)
  set_tests_properties(vor.VorEntry.column_${col} PROPERTIES LABELS vor TIMEOUT 120
                       ENVIRONMENT "ZARN_VOR_PROCESSOR_IDX=${col}")
endforeach()
