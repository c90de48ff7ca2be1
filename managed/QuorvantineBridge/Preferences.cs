// The user's preferences as CostFinder.Preferences returns them.
using System;
using System.Collections.Generic;

namespace QuorvantineBridge
{
    /// <summary>
    /// The user's preferences, as <see cref="CostFinder.Preferences"/> reads
    /// them from the database: stores per combination, country, currency and
    /// regions.
    /// </summary>
    /// <remarks>
    /// An output only: changing it does not change the stored preferences, and
    /// <see cref="CostFinder.GetInstance"/> takes the four values as separate
    /// arguments.
    /// </remarks>
    public class Preferences
    {
        /// <summary>Keeps the four values.</summary>
        /// <param name="storesPerCombination">The number of stores to buy from.</param>
        /// <param name="country">The country name.</param>
        /// <param name="currency">The currency name.</param>
        /// <param name="regions">The region names; the list itself is kept, not a copy.</param>
        public Preferences(UInt32 storesPerCombination, String country, String currency, List<String> regions)
        {
            StoresPerCombination = storesPerCombination;
            Country = country;
            Currency = currency;
            Regions = regions;
        }

        /// <summary>The number of stores that each combination buys from.</summary>
        public UInt32 StoresPerCombination { get; private set; }

        /// <summary>
        /// The buyer's country: a name of <see cref="CostFinder.ValidCountries"/>,
        /// or whatever name was stored.
        /// </summary>
        public String Country { get; private set; }

        /// <summary>
        /// The currency that costs and prices are shown in: a name of
        /// <see cref="CostFinder.ValidCurrencies"/>, or whatever name was stored.
        /// </summary>
        public String Currency { get; private set; }

        /// <summary>The names of the regions whose stores are considered, in stored order.</summary>
        public List<String> Regions { get; private set; }
    }
}
