// A small front end of QuorvantineBridge: finds the cheapest ways to buy a
// wanted list from a given number of stores, shows the run's status reports,
// prints the kept combinations with their lots and writes the wanted-list XML
// of the cheapest combination's first store to store-<id>.xml.
//
//   mcs -r:QuorvantineBridge.dll -out:FindCheapest.exe FindCheapest.cs
//   mono FindCheapest.exe <wanted list> [stores per combination, default 2]
//
// It buys in the USA, in US dollars, from North American stores. Mono has to
// find QuorvantineBridge.dll with its QuorvantineBridge.dll.config (beside
// the program or through MONO_PATH) and libquorvantine.so.0 (through
// LD_LIBRARY_PATH unless it is installed in a system directory). The database
// file is made in the current directory.
using System;
using System.Collections.Generic;
using System.IO;
using QuorvantineBridge;

internal static class FindCheapest
{
    private static int Main(string[] args)
    {
        uint storesPerCombination = 2;
        if (args.Length < 1 || args.Length > 2 || (args.Length == 2 && !UInt32.TryParse(args[1], out storesPerCombination)))
        {
            Console.Error.WriteLine("usage: FindCheapest.exe <wanted list> [stores per combination]");
            return 2;
        }

        using (CostFinder finder = CostFinder.GetInstance(args[0], storesPerCombination, "USA", "US Dollar",
                                                          new List<String> { "North America" }))
        {
            bool failed = false;
            // The high-level reports arrive on this thread, the search's
            // progress possibly on its worker threads; both handlers only print.
            finder.OnHighLevelStatusUpdated += status =>
            {
                if (status.Error)
                {
                    failed = true;
                    Console.WriteLine("Error: " + status.Message);
                }
                else if (status.HasMessage)
                {
                    Console.WriteLine("== " + status.Message);
                }
            };
            finder.OnLowLevelStatusUpdated += status =>
            {
                if (status.HasMessage && status.Message.Length > 0)
                    Console.WriteLine("   " + status.Message);
            };
            finder.FindMinimumCostCombinations(CostFinder.MaximumNumberOfThreads);
            if (failed)
                return 1;

            CombinationResultsViewModel results = finder.CombinationResults;
            if (results.CombinationCosts.Count == 0)
            {
                Console.WriteLine("No combination of {0} stores offers every item.", storesPerCombination);
                return 1;
            }
            PrintResults(results);

            CombinationLotDataViewModel first = results.CombinationData[0];
            string file = "store-" + first.StoreId + ".xml";
            File.WriteAllText(file, finder.CreateWantedListXml(1, first.StoreId, 0));
            Console.WriteLine("Wrote the wanted list for {0} to {1}.", first.StoreName, file);
        }
        return 0;
    }

    private static void PrintResults(CombinationResultsViewModel results)
    {
        foreach (KeyValuePair<UInt32, String> cost in results.CombinationCosts)
        {
            Console.WriteLine("Combination {0}: {1}", cost.Key, cost.Value);
            foreach (CombinationLotDataViewModel lot in results.CombinationData)
            {
                if (lot.CombinationId != cost.Key)
                    continue;
                Console.WriteLine("  {0} x {1} \"{2}\" ({3}, {4}) at {5} from {6}, {7}", lot.Quantity, lot.PartNumber,
                                  lot.Part, lot.Color, lot.Condition, lot.Price, lot.StoreName, lot.StoreCountry);
            }
        }
    }
}
