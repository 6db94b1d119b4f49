# Read by CTest in every folder of the build (TEST_INCLUDE_FILES, set in the
# top CMakeLists.txt), after the GoogleTest programs' tests are discovered:
# the GoogleTest tests that run longest, with their rough sanitizer-build
# times in seconds. CTest starts the costliest first; a fresh build folder has
# no timings of its own yet, and without these the longest tests could start
# last and run on alone at the end. Names not defined in a folder are
# ignored. Tests that add_test defines get their COST where they are defined
# (this file is read before those).
set(_qel_costs
  Battle.EightPlayersOf250FightingGiveTheSameChecksumsFor3000Ticks 450
  Combat.EightOwnersOf250ShipsFightingGiveTheSameChecksumsEveryTick 270
  SampleSet.EveryModelGeneratedModelAndTheStarFieldLoads 190
  Determinism.EightPlayersOf250ShipsGiveTheSameChecksumsEveryTick 160
  StreamFloatText.EveryFloatReadsBackBitForBit 37
  SampleSet/DamagedSampleFile.IsNamedOnceAndNothingHangs/Pipe 100
  SampleSet/DamagedSampleFile.IsNamedOnceAndNothingHangs/DevZero 100
)
while(_qel_costs)
  list(POP_FRONT _qel_costs _qel_name _qel_cost)
  set_tests_properties(${_qel_name} PROPERTIES COST ${_qel_cost})
endwhile()
