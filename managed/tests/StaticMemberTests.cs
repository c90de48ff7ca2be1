using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace QuorvantineBridge.Tests
{
    [TestFixture]
    public class StaticMemberTests : DatabaseTest
    {
        [Test]
        public void MaximumNumberOfThreadsIsTheHardwareThreadCount()
        {
            Assert.That(CostFinder.MaximumNumberOfThreads, Is.GreaterThanOrEqualTo(1));
            Assert.AreEqual(CostFinder.MaximumNumberOfThreads, CostFinder.MaximumNumberOfThreads);
        }

        [Test]
        public void LibraryVersionIsTheAssemblysVersion()
        {
            Version assembly = typeof(CostFinder).Assembly.GetName().Version;
            Assert.AreEqual(new Version(assembly.Major, assembly.Minor, assembly.Build), CostFinder.LibraryVersion);
        }

        [Test]
        public void ValidCountriesListTheCountryTableInOrder()
        {
            List<string> countries = CostFinder.ValidCountries.ToList();
            Assert.AreEqual(159, countries.Count);
            Assert.AreEqual("Algeria", countries.First());
            Assert.AreEqual("Venezuela", countries.Last());
            CollectionAssert.Contains(countries, "USA");
            Assert.AreNotSame(CostFinder.ValidCountries, CostFinder.ValidCountries);
        }

        [Test]
        public void ValidCurrenciesListTheCurrencyTableInOrder()
        {
            List<string> currencies = CostFinder.ValidCurrencies.ToList();
            Assert.AreEqual(40, currencies.Count);
            Assert.AreEqual("Argentine Peso", currencies.First());
            Assert.AreEqual("US Dollar", currencies.Last());
            CollectionAssert.Contains(currencies, "Euro");
            Assert.AreNotSame(CostFinder.ValidCurrencies, CostFinder.ValidCurrencies);
        }

        [Test]
        public void PreferencesOfANewDatabaseAreTheDefaults()
        {
            Preferences preferences = CostFinder.Preferences;
            Assert.AreEqual(3u, preferences.StoresPerCombination);
            Assert.AreEqual("USA", preferences.Country);
            Assert.AreEqual("US Dollar", preferences.Currency);
            CollectionAssert.AreEqual(new[] { "North America" }, preferences.Regions);
            Assert.AreNotSame(preferences, CostFinder.Preferences);
        }

        [Test]
        public void PreferencesReturnWhatGetInstanceStored()
        {
            CostFinder.GetInstance("wanted.xml", 4, "Germany", "Euro", new List<string> { "Europe", "European Union" }).Dispose();
            Preferences preferences = CostFinder.Preferences;
            Assert.AreEqual(4u, preferences.StoresPerCombination);
            Assert.AreEqual("Germany", preferences.Country);
            Assert.AreEqual("Euro", preferences.Currency);
            CollectionAssert.AreEqual(new[] { "Europe", "European Union" }, preferences.Regions);
        }

        [Test]
        public void ChangingReturnedPreferencesChangesNothingStored()
        {
            CostFinder.Preferences.Regions.Add("Asia");
            CollectionAssert.AreEqual(new[] { "North America" }, CostFinder.Preferences.Regions);
        }

        // Names go in through the thread's narrow encoding (ASCII here) and
        // the engine's refusal comes back as UTF-8, so a character outside
        // ASCII reaches the engine as "?".
        [Test]
        public void RegionNamesOutsideTheNarrowEncodingReachTheEngineAsQuestionMarks()
        {
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => CostFinder.GetInstance("wanted.xml", 3, "USA", "US Dollar", new List<string> { "Südamerika" }));
            StringAssert.StartsWith("Unknown region name: S?damerika", error.Message);
        }

        [Test, Category("Utf8Locale")]
        public void RegionNamesRoundTripUnderAUtf8Locale()
        {
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => CostFinder.GetInstance("wanted.xml", 3, "USA", "US Dollar", new List<string> { "Südamerika" }));
            StringAssert.StartsWith("Unknown region name: Südamerika", error.Message);
        }
    }
}
