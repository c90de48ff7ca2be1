using System;
using System.Collections.Generic;
using NUnit.Framework;

namespace QuorvantineBridge.Tests
{
    [TestFixture]
    public class CostFinderCreationTests : DatabaseTest
    {
        private const string NullNotSupported = "NULLPTR is not supported for this conversion.";

        private static readonly List<string> NorthAmerica = new List<string> { "North America" };

        [TestCase(null, "USA", "US Dollar", "North America", "inputFilename")]
        [TestCase("wanted.xml", null, "US Dollar", "North America", "country")]
        [TestCase("wanted.xml", "USA", null, "North America", "currency")]
        [TestCase("wanted.xml", "USA", "US Dollar", null, "regions")]
        public void NullTextsAreRejectedByName(string path, string country, string currency, string region, string name)
        {
            ArgumentNullException error = Assert.Throws<ArgumentNullException>(
                () => CostFinder.GetInstance(path, 3, country, currency, new List<string> { region }));
            Assert.AreEqual(name, error.ParamName);
            StringAssert.StartsWith(NullNotSupported, error.Message);
        }

        [Test]
        public void ANullRegionListIsRejectedBeforeTheOtherTexts()
        {
            ArgumentNullException error = Assert.Throws<ArgumentNullException>(() => CostFinder.GetInstance(null, 3, null, null, null));
            Assert.AreEqual("regions", error.ParamName);
        }

        // Each argument that a run could only fail on is refused by name, and
        // nothing is stored: the preferences stay the defaults.
        [TestCase("wanted.xml", 2u, "usa", "US Dollar", "North America", "country", "Unknown country name")]
        [TestCase("wanted.xml", 2u, "USA\0", "US Dollar", "North America", "country", "Unknown country name")]
        [TestCase("wanted.xml", 2u, "US\0A", "US Dollar", "North America", "country", "Unknown country name")]
        [TestCase("wanted.xml", 2u, "USA", "USD", "North America", "currency", "Unknown currency name")]
        [TestCase("wanted.xml", 2u, "USA", "US Dollar", "Atlantis", "regions", "Unknown region name: Atlantis")]
        [TestCase("want\0ed.xml", 2u, "USA", "US Dollar", "North America", "inputFilename", "wantedListPath holds a zero byte")]
        public void ArgumentsThatCanOnlyFailAreRefusedByNameAndNothingIsStored(string path, uint k, string country, string currency, string region, string name, string message)
        {
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => CostFinder.GetInstance(path, k, country, currency, new List<string> { region }));
            Assert.AreEqual(name, error.ParamName);
            StringAssert.StartsWith(message, error.Message);
            AssertTheDefaultsAreStored();
        }

        [TestCase(0u)]
        [TestCase(12u)]
        [TestCase(4000000000u)]
        public void AStoreCountOutsideOneToElevenIsOutOfRange(uint k)
        {
            ArgumentOutOfRangeException error = Assert.Throws<ArgumentOutOfRangeException>(
                () => CostFinder.GetInstance("wanted.xml", k, "USA", "US Dollar", NorthAmerica));
            Assert.AreEqual("storesPerCombination", error.ParamName);
            StringAssert.StartsWith("storesPerCombination must be from 1 to 11", error.Message);
            AssertTheDefaultsAreStored();
        }

        [Test]
        public void AHugeCountryNameIsRefusedAndNotStored()
        {
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => CostFinder.GetInstance("wanted.xml", 2, new string('U', 1 << 20), "US Dollar", NorthAmerica));
            Assert.AreEqual("country", error.ParamName);
            AssertTheDefaultsAreStored();
        }

        private static void AssertTheDefaultsAreStored()
        {
            Preferences stored = CostFinder.Preferences;
            Assert.AreEqual(3u, stored.StoresPerCombination);
            Assert.AreEqual("USA", stored.Country);
            Assert.AreEqual("US Dollar", stored.Currency);
            CollectionAssert.AreEqual(NorthAmerica, stored.Regions);
        }

        [Test]
        public void EveryLaterGetInstanceWritesTheLoggingError()
        {
            string output = NativeStandardOutput.Capture(() =>
            {
                CostFinder.GetInstance("wanted.xml", 3, "USA", "US Dollar", NorthAmerica).Dispose();
                CostFinder.GetInstance("wanted.xml", 3, "USA", "US Dollar", NorthAmerica).Dispose();
            });
            StringAssert.Contains("[error]   Boost::Log already initialized!", output);
        }

        [Test]
        public void AMissingWantedListIsNotLookedAtDuringCreation()
        {
            using (CostFinder finder = CostFinder.GetInstance("missing.xml", 3, "USA", "US Dollar", NorthAmerica))
            {
                Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            }
        }

        [Test]
        public void ADisposedFinderRefusesEveryNativeCall()
        {
            CostFinder finder = CostFinder.GetInstance("missing.xml", 3, "USA", "US Dollar", NorthAmerica);
            Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            finder.Dispose();
            TestDelegate[] members =
            {
                () => finder.FindMinimumCostCombinations(1),
                () => finder.CreateWantedListXml(1, 1001, 0),
                () => { var unused = finder.CombinationResults; },
            };
            foreach (TestDelegate member in members)
            {
                ObjectDisposedException error = Assert.Throws<ObjectDisposedException>(member);
                Assert.AreEqual("QuorvantineBridge.CostFinder", error.ObjectName);
            }
            finder.Dispose();
        }

        [Test]
        public void AnUndisposedFinderStaysAliveWithItsNativeFinder()
        {
            WeakReference reference = CreateAndForget();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.IsTrue(reference.IsAlive);
            ((CostFinder)reference.Target).Dispose();
        }

        private static WeakReference CreateAndForget()
        {
            return new WeakReference(CostFinder.GetInstance("missing.xml", 3, "USA", "US Dollar", NorthAmerica));
        }
    }
}
