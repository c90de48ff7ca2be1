using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace QuorvantineBridge.Tests
{
    // What one event carried, read while its handlers ran.
    internal sealed class Report
    {
        internal string Channel;
        internal bool Error;
        internal bool Complete;
        internal bool HasMessage;
        internal string Message;
        internal bool Indeterminante;
        internal double PercentComplete;
        internal int ThreadId;

        public override string ToString()
        {
            return Channel + "(" + Error + ", " + Complete + ", " + PercentComplete + ", " + (HasMessage ? "\"" + Message + "\"" : "-") + ")";
        }
    }

    [TestFixture]
    public class CostFinderRunTests : DatabaseTest
    {
        private static readonly List<string> AllRegions = new List<string> { "North America", "Europe" };

        private readonly List<Report> reports = new List<Report>();

        [SetUp]
        public void ClearReports()
        {
            reports.Clear();
        }

        private CostFinder Create(string wantedList, string country = "USA", string currency = "US Dollar", uint storesPerCombination = 2)
        {
            CostFinder finder = CostFinder.GetInstance(MarketplaceFixture.Fixture(wantedList), storesPerCombination, country, currency, AllRegions);
            finder.OnHighLevelStatusUpdated += update => Record("H", update);
            finder.OnLowLevelStatusUpdated += update => Record("L", update);
            return finder;
        }

        private void Record(string channel, StatusUpdate update)
        {
            Report report = new Report
            {
                Channel = channel,
                Error = update.Error,
                Complete = update.Complete,
                HasMessage = update.HasMessage,
                Message = update.Message,
                Indeterminante = update.Indeterminante,
                PercentComplete = update.PercentComplete,
                ThreadId = Thread.CurrentThread.ManagedThreadId
            };
            lock (reports)
                reports.Add(report);
        }

        private List<Report> HighLevel()
        {
            return reports.Where(report => report.Channel == "H").ToList();
        }

        [Test]
        public void ARunReportsItsStepsAndEndsComplete()
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(1);
            }
            List<Report> high = HighLevel();
            Report consolidating = high.Single(report => report.Message == "Consolidating lot data...");
            Assert.IsFalse(consolidating.Error);
            Assert.IsFalse(consolidating.Complete);
            Assert.IsTrue(consolidating.HasMessage);
            Assert.IsFalse(consolidating.Indeterminante);
            Assert.AreEqual(0.3, consolidating.PercentComplete);
            Assert.IsTrue(high.Last().Complete, string.Join(", ", high));
            Assert.IsFalse(high.Last().Error);
            Assert.IsFalse(reports.Any(report => report.Error));
        }

        [Test]
        public void WithOneSearchThreadEveryEventArrivesOnTheCallersThread()
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(1);
            }
            int caller = Thread.CurrentThread.ManagedThreadId;
            Assert.That(reports.Count, Is.GreaterThan(10));
            Assert.IsTrue(reports.All(report => report.ThreadId == caller));
        }

        // The search's progress comes from whichever search thread crosses a
        // reporting count: a worker thread when it runs on several.
        [Test]
        public void SearchProgressArrivesOnTheSearchThreads()
        {
            if (CostFinder.MaximumNumberOfThreads < 2)
                Assert.Ignore("needs two hardware threads");
            using (CostFinder finder = Create("thirty_stores.xml", storesPerCombination: 8))
            {
                finder.FindMinimumCostCombinations(CostFinder.MaximumNumberOfThreads);
            }
            int caller = Thread.CurrentThread.ManagedThreadId;
            List<Report> progress = SearchProgress();
            Assert.IsNotEmpty(progress);
            Assert.IsTrue(progress.All(report => report.ThreadId != caller && report.HasMessage));
            Assert.IsTrue(reports.Except(progress).All(report => report.ThreadId == caller));
            Assert.IsTrue(HighLevel().Last().Complete);
        }

        [Test]
        public void OnOneSearchThreadSearchProgressArrivesOnTheCallersThread()
        {
            using (CostFinder finder = Create("thirty_stores.xml", storesPerCombination: 8))
            {
                finder.FindMinimumCostCombinations(1);
            }
            int caller = Thread.CurrentThread.ManagedThreadId;
            Assert.IsNotEmpty(SearchProgress());
            Assert.IsTrue(reports.All(report => report.ThreadId == caller));
        }

        [Test]
        public void AnExceptionOfAHandlerOnASearchThreadLeavesTheRun()
        {
            if (CostFinder.MaximumNumberOfThreads < 2)
                Assert.Ignore("needs two hardware threads");
            int caller = Thread.CurrentThread.ManagedThreadId;
            InvalidOperationException thrown = new InvalidOperationException("handler failed on a search thread");
            using (CostFinder finder = Create("thirty_stores.xml", storesPerCombination: 8))
            {
                finder.OnLowLevelStatusUpdated += update =>
                {
                    if (Thread.CurrentThread.ManagedThreadId != caller)
                        throw thrown;
                };
                Exception caught = Assert.Throws<InvalidOperationException>(
                    () => finder.FindMinimumCostCombinations(CostFinder.MaximumNumberOfThreads));
                Assert.AreSame(thrown, caught);
            }
            Assert.IsFalse(HighLevel().Last().Complete);
        }

        // The first failure of a handler on a search thread stops every search
        // thread: no report follows it. Six of one part, from six out of
        // fifty-five stores that each have one: 28,989,675 combinations, every
        // one valid, and a report for a batch of them that passes a multiple of
        // 5,000,000 (how many the search skips at a time decides how many
        // reports a whole search makes). On several threads the progress
        // reports come from worker threads only, and the handler fails at the
        // first one.
        [Test]
        public void AnExceptionOfAHandlerOnASearchThreadStopsTheWholeSearchAtOnce()
        {
            if (CostFinder.MaximumNumberOfThreads < 2)
                Assert.Ignore("needs two hardware threads");
            uint threads = Math.Min(4u, CostFinder.MaximumNumberOfThreads);
            int caller = Thread.CurrentThread.ManagedThreadId;
            int wholeReports = 0;
            using (CostFinder finder = Create("six_of_one_part.xml", storesPerCombination: 6))
            {
                finder.OnLowLevelStatusUpdated += update =>
                {
                    if (Thread.CurrentThread.ManagedThreadId != caller)
                        Interlocked.Increment(ref wholeReports);
                };
                finder.FindMinimumCostCombinations(threads);
            }
            Assert.IsTrue(HighLevel().Last().Complete);
            Assert.That(wholeReports, Is.InRange(1, 5));

            int reports = 0;
            InvalidOperationException thrown = new InvalidOperationException("handler failed on a search thread");
            Exception caught;
            using (CostFinder finder = Create("six_of_one_part.xml", storesPerCombination: 6))
            {
                finder.OnLowLevelStatusUpdated += update =>
                {
                    if (Thread.CurrentThread.ManagedThreadId != caller && Interlocked.Increment(ref reports) == 1)
                        throw thrown;
                };
                caught = Assert.Throws<InvalidOperationException>(() => finder.FindMinimumCostCombinations(threads));
                Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            }
            Assert.AreSame(thrown, caught);
            StringAssert.Contains("AnExceptionOfAHandlerOnASearchThreadStopsTheWholeSearchAtOnce", caught.StackTrace);
            Assert.AreEqual(1, reports);
        }

        // A handler that starts a run of its own finder while the run it is
        // called from searches is refused; that run goes on to its results.
        [Test]
        public void ARunStartedFromAHandlerIsRefusedAndTheRunGoesOn()
        {
            Exception refusal = null;
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.OnHighLevelStatusUpdated += update =>
                {
                    if (update.HasMessage && update.Message.StartsWith("Finding valid combinations of "))
                        refusal = FailureOf(() => finder.FindMinimumCostCombinations(1));
                };
                finder.FindMinimumCostCombinations(1);
                Assert.AreEqual(3, finder.CombinationResults.CombinationCosts.Count);
            }
            Assert.IsInstanceOf<InvalidOperationException>(refusal);
            Assert.AreEqual("A search run is already in progress", refusal.Message);
            Assert.AreEqual(1, HighLevel().Count(report => report.Message == "Retrieving color data..."));
            Assert.IsTrue(HighLevel().Last().Complete);
        }

        // The colour and store registries are process-wide: of two finders run
        // from two threads at once, one runs and the other is refused. The
        // second thread starts its run while the first finder searches.
        [Test]
        public void OfTwoFindersRunFromTwoThreadsAtOnceOneRunsAndTheOtherIsRefused()
        {
            Exception refusal = null;
            int refusedEvents = 0;
            using (CostFinder refused = Create("wanted.xml"))
            using (CostFinder running = Create("wanted.xml"))
            {
                refused.OnHighLevelStatusUpdated += update => Interlocked.Increment(ref refusedEvents);
                Thread second = new Thread(() => refusal = FailureOf(() => refused.FindMinimumCostCombinations(1)));
                running.OnHighLevelStatusUpdated += update =>
                {
                    if (update.HasMessage && update.Message.StartsWith("Finding valid combinations of "))
                    {
                        second.Start();
                        second.Join();
                    }
                };
                running.FindMinimumCostCombinations(1);
                Assert.AreEqual(3, running.CombinationResults.CombinationCosts.Count);
                Assert.IsTrue(HighLevel().Last().Complete);
                Assert.AreEqual(0, refusedEvents);

                // Once the run has ended, the other finder may run.
                refused.FindMinimumCostCombinations(1);
                Assert.AreEqual(3, refused.CombinationResults.CombinationCosts.Count);
            }
            Assert.IsInstanceOf<InvalidOperationException>(refusal);
            Assert.AreEqual("A search run is already in progress", refusal.Message);
        }

        private static Exception FailureOf(Action action)
        {
            try
            {
                action();
                return null;
            }
            catch (Exception failure)
            {
                return failure;
            }
        }

        // The low-level reports of the combination search: the ones that come
        // after "Finding valid combinations ..." and carry a fraction.
        private List<Report> SearchProgress()
        {
            int search = reports.FindIndex(report => report.Channel == "H" && report.HasMessage &&
                                                     report.Message.StartsWith("Finding valid combinations of 8 out of 30 stores"));
            Assert.That(search, Is.GreaterThanOrEqualTo(0), string.Join(", ", reports));
            return reports.Skip(search + 1)
                .TakeWhile(report => report.Channel == "L")
                .Where(report => report.PercentComplete > 0 && report.PercentComplete < 1)
                .ToList();
        }

        [Test]
        public void StatisticLinesGoToTheConsole()
        {
            TextWriter console = Console.Out;
            StringWriter written = new StringWriter();
            Console.SetOut(written);
            try
            {
                using (CostFinder finder = Create("wanted.xml"))
                {
                    finder.FindMinimumCostCombinations(1);
                }
            }
            finally
            {
                Console.SetOut(console);
            }
            StringAssert.Contains("Maximum possible combinations: 3 (3 stores)" + Environment.NewLine, written.ToString());
            StringAssert.Contains("Distinct purchases kept: 3" + Environment.NewLine, written.ToString());
        }

        [Test]
        public void ResultsAreNumberedFromTheCheapestAndCarryTheirLots()
        {
            CombinationResultsViewModel results;
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(2);
                results = finder.CombinationResults;
                Assert.AreSame(results, finder.CombinationResults);
            }
            // The view models hold managed data only: still readable after Dispose.
            CollectionAssert.AreEqual(new Dictionary<uint, string> { { 1, "$2.25" }, { 2, "$2.32" }, { 3, "$2.73" } }, results.CombinationCosts);

            // The store pages' addresses carry the fake marketplace's port.
            string stores = "http://127.0.0.1:" + Environment.GetEnvironmentVariable("QUORVANTINE_MARKETPLACE_SERVICE") + "/store.asp?sID=";
            string barn = "1001|Brick Barn|" + stores + "1001|USA";
            string brique = "1002|Brique Française|" + stores + "1002|France";
            string stein = "1003|Steinladen|" + stores + "1003|Germany";
            // The item name was UTF-8 in the wanted list but crosses in the
            // thread's narrow encoding (ASCII here), so its "Ä" is altered.
            const string brick = "New|3001|Black|Brick 2 x 4";
            const string minifig = "New|sw0001|N/A|Minifig \uFFFD\uFFFD";
            string[] expected =
            {
                "1|" + barn + "|1|$0.10|" + brick,
                "1|" + barn + "|1|$2.00|" + minifig,
                "1|" + stein + "|3|$0.05|" + brick,
                "2|" + barn + "|1|$2.00|" + minifig,
                "2|" + brique + "|4|$0.08|" + brick,
                "3|" + brique + "|1|$0.08|" + brick,
                "3|" + brique + "|1|$2.50|" + minifig,
                "3|" + stein + "|3|$0.05|" + brick,
            };
            CollectionAssert.AreEqual(expected, results.CombinationData.Select(Describe).ToArray());
        }

        [Test, Category("Utf8Locale")]
        public void UnderAUtf8LocaleItemNamesArriveUnaltered()
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(2);
                CollectionAssert.Contains(finder.CombinationResults.CombinationData.Select(lot => lot.Part).ToList(), "Minifig Ä");
            }
        }

        [Test]
        public void ResultsReadBeforeTheRunStayEmptyAndTheRunGivesItsOwn()
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                CombinationResultsViewModel early = finder.CombinationResults;
                Assert.AreSame(early, finder.CombinationResults);
                finder.FindMinimumCostCombinations(1);
                Assert.IsEmpty(early.CombinationCosts);
                Assert.IsEmpty(early.CombinationData);
                Assert.AreEqual(3, finder.CombinationResults.CombinationCosts.Count);
                StringAssert.StartsWith("<INVENTORY>\r\n", finder.CreateWantedListXml(1, 1001, 0));
            }
        }

        // The wanted list is read anew by every run: the file changes in
        // between, from two units of the part sold by 55 stores to three.
        [Test]
        public void AfterAnotherRunTheResultsDescribeThatRun()
        {
            WriteSharedPartList(2);
            using (CostFinder finder = CostFinder.GetInstance("shared.xml", 3, "USA", "US Dollar", AllRegions))
            {
                finder.FindMinimumCostCombinations(1);
                CombinationResultsViewModel first = finder.CombinationResults;
                Assert.AreEqual("$0.43", first.CombinationCosts[1]);

                WriteSharedPartList(3);
                finder.FindMinimumCostCombinations(1);
                CombinationResultsViewModel second = finder.CombinationResults;
                Assert.AreEqual("$0.66", second.CombinationCosts[1]);
                CollectionAssert.AreEqual(new uint[] { 3001, 3002, 3003 },
                                          second.CombinationData.Where(lot => lot.CombinationId == 1).Select(lot => lot.StoreId));
                StringAssert.Contains("<ITEMID>shared</ITEMID>", finder.CreateWantedListXml(1, 3003, 0));
                Assert.AreEqual("$0.43", first.CombinationCosts[1]);

                File.Delete("shared.xml");
                finder.FindMinimumCostCombinations(1);
                Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            }
        }

        // Every reader waits for the one object being built and gets it whole.
        [Test]
        public void ResultsReadFromEightThreadsAtOnceAreBuiltOnceAndWhole()
        {
            WriteSharedPartList(2);
            using (CostFinder finder = CostFinder.GetInstance("shared.xml", 2, "USA", "US Dollar", AllRegions))
            {
                finder.FindMinimumCostCombinations(1);
                const int readers = 8;
                Barrier start = new Barrier(readers);
                CombinationResultsViewModel[] seen = new CombinationResultsViewModel[readers];
                string[] counts = new string[readers];
                Thread[] threads = Enumerable.Range(0, readers).Select(reader => new Thread(() =>
                {
                    start.SignalAndWait();
                    try
                    {
                        seen[reader] = finder.CombinationResults;
                        counts[reader] = seen[reader].CombinationCosts.Count + " costs, " + seen[reader].CombinationData.Count + " lots";
                    }
                    catch (Exception failure)
                    {
                        counts[reader] = failure.Message;
                    }
                })).ToArray();
                foreach (Thread thread in threads)
                    thread.Start();
                foreach (Thread thread in threads)
                    thread.Join();
                CollectionAssert.AreEqual(Enumerable.Repeat("25 costs, 50 lots", readers), counts);
                Assert.IsTrue(seen.All(results => ReferenceEquals(results, seen[0])));
            }
        }

        // A wanted list of `quantity` units of the part that 55 stores sell one
        // each of, the cheapest at $0.21, the next at $0.22 and so on.
        private static void WriteSharedPartList(int quantity)
        {
            File.WriteAllText("shared.xml", "<INVENTORY><ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>shared</ITEMID><COLOR>5</COLOR>" +
                                            "<MINQTY>" + quantity + "</MINQTY></ITEM></INVENTORY>");
        }

        [Test]
        public void AWantedListTextEndsEveryLineWithCrLf()
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(1);
                Assert.AreEqual("<INVENTORY>\r\n" +
                                " <ITEM>\r\n  <ITEMID>3001</ITEMID>\r\n  <ITEMTYPE>P</ITEMTYPE>\r\n  <COLOR>11</COLOR>\r\n" +
                                "  <MINQTY>1</MINQTY>\r\n  <CONDITION>N</CONDITION>\r\n  <WANTEDLISTID>7</WANTEDLISTID>\r\n </ITEM>\r\n" +
                                " <ITEM>\r\n  <ITEMID>sw0001</ITEMID>\r\n  <ITEMTYPE>M</ITEMTYPE>\r\n  <COLOR>0</COLOR>\r\n" +
                                "  <MINQTY>1</MINQTY>\r\n  <CONDITION>N</CONDITION>\r\n  <WANTEDLISTID>7</WANTEDLISTID>\r\n </ITEM>\r\n" +
                                "</INVENTORY>",
                                finder.CreateWantedListXml(1, 1001, 7));
            }
        }

        [TestCase(0u)]
        [TestCase(4u)]
        public void AWantedListTextOfNoResultIsRefusedByName(uint combinationId)
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(1);
                ArgumentOutOfRangeException error = Assert.Throws<ArgumentOutOfRangeException>(
                    () => finder.CreateWantedListXml(combinationId, 1001, 0));
                Assert.AreEqual("combinationID", error.ParamName);
                StringAssert.StartsWith("No combination with this ID", error.Message);
            }
        }

        [Test]
        public void PricesUseThePreferredCurrencysSymbol()
        {
            using (CostFinder finder = Create("wanted.xml", "France", "Euro"))
            {
                finder.FindMinimumCostCombinations(1);
                Assert.AreEqual("€2,25", finder.CombinationResults.CombinationCosts[1]);
                Assert.AreEqual("€0,10", finder.CombinationResults.CombinationData[0].Price);
            }
        }

        // Every amount is in the currency its finder was made with, whatever
        // another finder, or a failed GetInstance, stores as preferred later.
        [Test]
        public void ResultsKeepTheCurrencyOfTheirOwnFinder()
        {
            using (CostFinder dollars = Create("wanted.xml"))
            using (CostFinder euros = Create("wanted.xml", "France", "Euro"))
            {
                dollars.FindMinimumCostCombinations(1);
                euros.FindMinimumCostCombinations(1);
                Assert.Throws<ArgumentException>(() => CostFinder.GetInstance("wanted.xml", 2, "USA", "USD", AllRegions));
                Assert.AreEqual("$2.25", dollars.CombinationResults.CombinationCosts[1]);
                Assert.AreEqual("$0.10", dollars.CombinationResults.CombinationData[0].Price);
                Assert.AreEqual("€2,25", euros.CombinationResults.CombinationCosts[1]);
                Assert.AreEqual("€0,10", euros.CombinationResults.CombinationData[0].Price);
            }
        }

        [Test]
        public void AWantedListThatCannotBeReadEndsTheRunWithAnError()
        {
            using (CostFinder finder = Create("missing.xml"))
            {
                finder.FindMinimumCostCombinations(1);
                Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            }
            Assert.AreEqual(new[]
            {
                "H(False, False, 0, \"Retrieving color data...\")",
                "L(False, False, -1, -)",
                "H(False, False, 0.1, \"Parsing wanted list \"" + MarketplaceFixture.Fixture("missing.xml") + "\"...\")",
                "H(True, True, 0, \"Unable to read items from file :(\nError parsing XML: File was not found\")",
            }, reports.Select(report => report.ToString()).ToArray());
            Assert.IsTrue(reports[1].Indeterminante);
            Assert.AreEqual(-1.0, reports[1].PercentComplete);
            Assert.IsTrue(reports[3].HasMessage);
            Assert.AreEqual(0.0, reports[3].PercentComplete);
        }

        [Test]
        public void AnUnexpectedNativeErrorLeavesTheRun()
        {
            using (CostFinder finder = Create("untyped_item.xml"))
            {
                InvalidOperationException error = Assert.Throws<InvalidOperationException>(() => finder.FindMinimumCostCombinations(1));
                Assert.AreEqual("Unsupported type: 8", error.Message);
            }
        }

        [Test]
        public void AStoreOfAnUnknownCountryIsLeftOutAndTheRunEnds()
        {
            using (CostFinder finder = Create("unknown_country.xml"))
            {
                finder.FindMinimumCostCombinations(1);
                Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            }
            Report last = HighLevel().Last();
            Assert.IsTrue(last.Error);
            Assert.AreEqual("No possible combinations.\nTry removing rare parts from the wanted list or selecting more regions to ship from.", last.Message);
        }

        [Test]
        public void AnExceptionOfAHandlerLeavesTheRun()
        {
            InvalidOperationException thrown = new InvalidOperationException("handler failed");
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.OnHighLevelStatusUpdated += update =>
                {
                    if (update.Message == "Consolidating lot data...")
                        throw thrown;
                };
                Exception caught = Assert.Throws<InvalidOperationException>(() => finder.FindMinimumCostCombinations(1));
                Assert.AreSame(thrown, caught);
                Assert.IsEmpty(finder.CombinationResults.CombinationCosts);
            }
            Assert.AreEqual("Consolidating lot data...", HighLevel().Last().Message);
        }

        [Test]
        public void AnUnsubscribedHandlerIsNotCalled()
        {
            int calls = 0;
            CostFinder.StatusUpdateHandler counter = update => ++calls;
            using (CostFinder finder = Create("missing.xml"))
            {
                finder.OnHighLevelStatusUpdated += counter;
                finder.OnHighLevelStatusUpdated -= counter;
                finder.FindMinimumCostCombinations(1);
            }
            Assert.AreEqual(0, calls);
            Assert.AreEqual(3, HighLevel().Count);
        }

        // The path reaches the file system as UTF-8 whatever the locale (the
        // suite runs in the "C" locale, whose encoding is ASCII).
        [Test]
        public void APathOutsideTheNarrowEncodingIsOpenedAsItIsNamed()
        {
            File.Copy(MarketplaceFixture.Fixture("wanted.xml"), "wänted.xml");
            using (CostFinder finder = CostFinder.GetInstance("wänted.xml", 2, "USA", "US Dollar", AllRegions))
            {
                finder.OnHighLevelStatusUpdated += update => Record("H", update);
                finder.FindMinimumCostCombinations(1);
                Assert.IsTrue(HighLevel().Last().Complete, string.Join(", ", HighLevel()));
                Assert.IsFalse(HighLevel().Last().Error);
                Assert.IsNotEmpty(finder.CombinationResults.CombinationCosts);
            }
        }

        [Test]
        public void AWantedListTextOfAStoreOutsideTheResultHasNoItem()
        {
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.FindMinimumCostCombinations(1);
                Assert.AreEqual("<INVENTORY>\r\n</INVENTORY>", finder.CreateWantedListXml(1, 9999, 0));
            }
        }

        // A Dispose during the run, from a handler or from another thread,
        // returns at once; the run goes on to its end and the engine's finder
        // is deleted afterwards.
        [TestCase(false)]
        [TestCase(true)]
        public void ADisposeDuringTheRunIsDeferredUntilTheRunEnds(bool fromAnotherThread)
        {
            CostFinder finder = Create("wanted.xml");
            finder.OnHighLevelStatusUpdated += update =>
            {
                if (update.Message != "Consolidating lot data...")
                    return;
                if (fromAnotherThread)
                {
                    Thread disposer = new Thread(finder.Dispose);
                    disposer.Start();
                    disposer.Join();
                }
                else
                {
                    finder.Dispose();
                }
            };
            finder.FindMinimumCostCombinations(1);
            Assert.IsTrue(HighLevel().Last().Complete, string.Join(", ", HighLevel()));
            Assert.IsFalse(HighLevel().Last().Error);
            Assert.Throws<ObjectDisposedException>(() => { var unused = finder.CombinationResults; });
        }

        [Test]
        public void ReadingTheResultsFromAnotherThreadWhileTheFinderRunsIsRefused()
        {
            List<Exception> refusals = new List<Exception>();
            int countInHandler = -1;
            using (CostFinder finder = Create("wanted.xml"))
            {
                finder.OnHighLevelStatusUpdated += update =>
                {
                    if (update.Message != "Consolidating lot data...")
                        return;
                    Thread reader = new Thread(() =>
                    {
                        foreach (Action read in new Action[] { () => { var unused = finder.CombinationResults; }, () => finder.CreateWantedListXml(1, 1001, 0) })
                        {
                            try
                            {
                                read();
                            }
                            catch (Exception refusal)
                            {
                                refusals.Add(refusal);
                            }
                        }
                    });
                    reader.Start();
                    reader.Join();
                    countInHandler = finder.CombinationResults.CombinationCosts.Count;
                };
                finder.FindMinimumCostCombinations(1);
                Assert.IsNotEmpty(finder.CombinationResults.CombinationCosts);
            }
            Assert.AreEqual(0, countInHandler);
            Assert.AreEqual(2, refusals.Count);
            foreach (Exception refusal in refusals)
            {
                Assert.IsInstanceOf<InvalidOperationException>(refusal);
                Assert.AreEqual("The results cannot be read while the cost finder runs", refusal.Message);
            }
        }

        private static string Describe(CombinationLotDataViewModel lot)
        {
            return string.Join("|", new object[]
            {
                lot.CombinationId, lot.StoreId, lot.StoreName, lot.StoreUrl, lot.StoreCountry,
                lot.Quantity, lot.Price, lot.Condition, lot.PartNumber, lot.Color, lot.Part
            });
        }
    }
}
