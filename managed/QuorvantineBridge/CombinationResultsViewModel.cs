// All results of a run, as the front end shows them.
using System;
using System.Collections.Generic;

namespace QuorvantineBridge
{
    /// <summary>
    /// All results of a run: the total cost of every kept combination and the
    /// lots to buy in each, as <see cref="CostFinder.CombinationResults"/> gives
    /// them.
    /// </summary>
    /// <remarks>
    /// Managed data only: it stays valid after its cost finder is disposed. The
    /// properties hand out the live collections, so what a front end changes in
    /// them is what later reads of <see cref="CostFinder.CombinationResults"/>
    /// return.
    /// </remarks>
    public class CombinationResultsViewModel
    {
        private readonly Dictionary<UInt32, String> combinationCosts;
        private readonly List<CombinationLotDataViewModel> combinationsData;

        internal CombinationResultsViewModel()
        {
            combinationCosts = new Dictionary<UInt32, String>();
            combinationsData = new List<CombinationLotDataViewModel>();
        }

        /// <summary>
        /// Each combination's id (1 for the cheapest, then in rising cost) to
        /// its total cost, formatted in the currency the finder was created with.
        /// </summary>
        public Dictionary<UInt32, String> CombinationCosts
        {
            get { return combinationCosts; }
        }

        /// <summary>
        /// The lots of every combination, one combination after the other and
        /// grouped by store within each; every lot carries the id of its
        /// combination.
        /// </summary>
        public List<CombinationLotDataViewModel> CombinationData
        {
            get { return combinationsData; }
        }

        // REQUIRES: no cost is held for `combinationId` yet (the dictionary
        // rejects a second one).
        internal void AddCombinationCost(UInt32 combinationId, String cost)
        {
            combinationCosts.Add(combinationId, cost);
        }

        internal void AddCombinationData(CombinationLotDataViewModel combinationData)
        {
            combinationsData.Add(combinationData);
        }
    }
}
