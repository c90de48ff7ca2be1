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

        [TestCase("usa", "US Dollar", "Unknown country name")]
        [TestCase("USA", "USD", "Unknown currency name")]
        public void UnknownNamesFailAfterThePreferencesWereStored(string country, string currency, string message)
        {
            ArgumentException error = Assert.Throws<ArgumentException>(
                () => CostFinder.GetInstance("wanted.xml", 2, country, currency, NorthAmerica));
            Assert.AreEqual(message, error.Message);
            Preferences stored = CostFinder.Preferences;
            Assert.AreEqual(2u, stored.StoresPerCombination);
            Assert.AreEqual(country, stored.Country);
            Assert.AreEqual(currency, stored.Currency);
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
