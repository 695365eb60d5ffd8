// Parameter searches: the value grid, the genetic operators, the dialog's search submission and the loops the
// workbench runs.
export {
  buildBruteForceRuns,
  buildGeneticGenes,
  inputType,
  numericGridValues,
  parameterGridValues,
  parameterKind,
  paramsLabel,
  tooManyCombinationsText,
  MAX_BRUTE_FORCE_RUNS,
  MAX_RANGE_VALUES,
  NO_GRID_POINTS_TEXT,
  type BruteForceArgs,
  type BruteForceRun,
  type Gene,
} from './grid';
export {
  decodeChromosome,
  fitnessMetricOptions,
  fitnessValue,
  geneticInputs,
  initialPopulation,
  knownFitnessMetric,
  mutateChromosome,
  nextGeneration,
  seededRandom,
  seedHash,
  tournamentSelect,
  uniformCrossover,
  validateGeneticSettings,
  DEFAULT_FITNESS_METRIC,
  FAILED_FITNESS,
  type Chromosome,
  type Random,
} from './genetic';
export { buildOptimizationSubmission, type OptimizationSubmission } from './submission';
export { runGeneticOptimization, runGridOptimization, runOptimization, shownFitness } from './optimizationLoops';
