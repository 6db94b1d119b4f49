# The GoogleTest tests that run longest, with their rough sanitizer-build
# times in seconds: read by cmake/test_costs.cmake (their CTest costs) and
# cmake/gtest_suites.cmake (their suites run as tests of their own).
set(_qel_costs
  Battle.EightPlayersOf250FightingGiveTheSameChecksumsFor3000Ticks 450
  Combat.EightOwnersOf250ShipsFightingGiveTheSameChecksumsEveryTick 270
  SampleSet.EveryModelGeneratedModelAndTheStarFieldLoads 20
  Determinism.EightPlayersOf250ShipsGiveTheSameChecksumsEveryTick 480
  StreamFloatText.EveryFloatReadsBackBitForBit 37
  SampleSet/DamagedSampleFile.IsNamedOnceAndNothingHangs/Pipe 100
  SampleSet/DamagedSampleFile.IsNamedOnceAndNothingHangs/DevZero 100
)
