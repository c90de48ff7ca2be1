// All results of a run, as the front end shows them.
using System;
using System.Collections.Generic;

namespace QuorvantineBridge
{
    // Managed data only: it stays valid after its cost finder is disposed.
    // The properties hand out the live collections, so what the front end
    // changes in them is what later reads of CostFinder.CombinationResults
    // return.
    public class CombinationResultsViewModel
    {
        private readonly Dictionary<UInt32, String> combinationCosts;
        private readonly List<CombinationLotDataViewModel> combinationsData;

        internal CombinationResultsViewModel()
        {
            combinationCosts = new Dictionary<UInt32, String>();
            combinationsData = new List<CombinationLotDataViewModel>();
        }

        // Combination id (1 for the cheapest) to its formatted total cost.
        public Dictionary<UInt32, String> CombinationCosts
        {
            get { return combinationCosts; }
        }

        // The lots of every combination, one combination after the other, each
        // lot carrying its combination's id.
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
