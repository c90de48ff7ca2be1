// The user's preferences as CostFinder.Preferences returns them.
using System;
using System.Collections.Generic;

namespace QuorvantineBridge
{
    // An output only: changing it does not change the stored preferences, and
    // CostFinder.GetInstance takes the four values as separate arguments.
    public class Preferences
    {
        // Keeps the four values; the list object itself, not a copy.
        public Preferences(UInt32 storesPerCombination, String country, String currency, List<String> regions)
        {
            StoresPerCombination = storesPerCombination;
            Country = country;
            Currency = currency;
            Regions = regions;
        }

        public UInt32 StoresPerCombination { get; private set; }

        // A country name of CostFinder.ValidCountries (or whatever was stored).
        public String Country { get; private set; }

        // A currency name of CostFinder.ValidCurrencies (or whatever was stored).
        public String Currency { get; private set; }

        // Region names, in stored order.
        public List<String> Regions { get; private set; }
    }
}
