// The public interface of the system: one cost finder per search.
//
// A front end creates a finder with GetInstance from the wanted-list path and
// the user's preferences, subscribes to its two status events, runs the
// search with FindMinimumCostCombinations, reads CombinationResults and the
// per-store wanted-list texts, and disposes it. The finder owns exactly one
// native cost finder and forwards to it; it catches no error of the engine.
//
// Events are raised synchronously on the reporting native thread, with no
// dispatcher: the high-level channel always on the thread that runs the
// search, the low-level channel on that thread too except the progress of the
// combination search, which arrives on the search's worker threads (one call
// at a time) when it runs on more than one. A finder is used by one thread at
// a time and is not disposed while a search runs; one search runs in the
// process at a time (see FindMinimumCostCombinations).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace QuorvantineBridge
{
    public class CostFinder : IDisposable
    {
        public delegate void StatusUpdateHandler(StatusUpdate statusUpdate);

        private StatusUpdateHandler onHighLevelStatusUpdated;
        private StatusUpdateHandler onLowLevelStatusUpdated;
        private readonly CostFinderHandle nativeCostFinder;
        private CombinationResultsViewModel combinationResults;

        // The native-callable entries. Static, so they stay alive for as long
        // as any native cost finder may call them.
        private static readonly NativeStatusCallback HighLevelStatusUpdateEntry = HighLevelStatusUpdateProxy;
        private static readonly NativeStatusCallback LowLevelStatusUpdateEntry = LowLevelStatusUpdateProxy;
        private static readonly NativeStatisticCallback NewStatisticEntry = NewStatisticProxy;
        private static readonly NativeReleaseCallback ReleaseHandleEntry = ReleaseHandle;

        // Switches the logging filter on at severity warning (a second call in
        // the process writes the error record "Boost::Log already
        // initialized!"), converts the region names, the country and the
        // currency, in that order, to the thread's narrow encoding and creates
        // the finder. Fails with ArgumentNullException "NULLPTR is not
        // supported for this conversion." for a null name or path, with
        // NullReferenceException for a null region list, and with the native
        // factory's errors: ArgumentException "Unknown country name" or
        // "Unknown currency name" (the preferences are stored all the same),
        // and those of the database.
        public static CostFinder GetInstance(String inputFilename, UInt32 storesPerCombination, String country, String currency, List<String> regions)
        {
            NativeMethods.Check(NativeMethods.qv_initialize_boost_log(3));
            List<byte[]> nativeRegions = new List<byte[]>();
            foreach (String region in regions)
                nativeRegions.Add(TextConversion.StringToAnsi(region));
            byte[] nativeCountry = TextConversion.StringToAnsi(country);
            byte[] nativeCurrency = TextConversion.StringToAnsi(currency);

            PreferencesHandle preferences;
            int status = NativeMethods.qv_preferences_create(storesPerCombination, nativeCountry, TextConversion.Size(nativeCountry),
                                                             nativeCurrency, TextConversion.Size(nativeCurrency), out preferences);
            using (preferences)
            {
                NativeMethods.Check(status);
                foreach (byte[] region in nativeRegions)
                    NativeMethods.Check(NativeMethods.qv_preferences_add_region(preferences, region, TextConversion.Size(region)));
                return new CostFinder(inputFilename, preferences);
            }
        }

        // Creates the native finder with the path and the native preferences
        // record. Each native status callback holds a strong handle to this
        // object, so the finder stays reachable while its native finder
        // exists; Dispose releases them.
        internal CostFinder(String inputFilename, PreferencesHandle preferences)
        {
            GCHandle lowLevel = GCHandle.Alloc(this);
            GCHandle highLevel = GCHandle.Alloc(this);
            bool handedOver = false;
            bool created = false;
            try
            {
                byte[] path = TextConversion.StringToAnsi(inputFilename);
                // From this call on the native side owns both handles.
                handedOver = true;
                int status = NativeMethods.qv_cost_finder_create(path, TextConversion.Size(path), preferences,
                                                                 HighLevelStatusUpdateEntry, GCHandle.ToIntPtr(highLevel),
                                                                 LowLevelStatusUpdateEntry, GCHandle.ToIntPtr(lowLevel),
                                                                 NewStatisticEntry, ReleaseHandleEntry, out nativeCostFinder);
                NativeMethods.Check(status);
                created = true;
            }
            finally
            {
                if (!created)
                {
                    if (nativeCostFinder != null)
                        nativeCostFinder.Dispose();
                    if (!handedOver)
                    {
                        lowLevel.Free();
                        highLevel.Free();
                    }
                }
            }
        }

        // One event per pipeline-level status: the step of the run, its end
        // (Complete) or its failure (Error, with a message for the user).
        public event StatusUpdateHandler OnHighLevelStatusUpdated
        {
            [MethodImpl(MethodImplOptions.Synchronized)]
            add { onHighLevelStatusUpdated += value; }
            [MethodImpl(MethodImplOptions.Synchronized)]
            remove { onHighLevelStatusUpdated -= value; }
        }

        // One event per step-level status or progress report.
        public event StatusUpdateHandler OnLowLevelStatusUpdated
        {
            [MethodImpl(MethodImplOptions.Synchronized)]
            add { onLowLevelStatusUpdated += value; }
            [MethodImpl(MethodImplOptions.Synchronized)]
            remove { onLowLevelStatusUpdated -= value; }
        }

        protected void RaiseOnHighLevelStatusUpdated(StatusUpdate statusUpdate)
        {
            StatusUpdateHandler handler = onHighLevelStatusUpdated;
            if (handler != null)
                handler(statusUpdate);
        }

        protected void RaiseOnLowLevelStatusUpdated(StatusUpdate statusUpdate)
        {
            StatusUpdateHandler handler = onLowLevelStatusUpdated;
            if (handler != null)
                handler(statusUpdate);
        }

        // Raise the matching event for a native record; called by the proxies.
        internal void HandleHighLevelStatusUpdate(IntPtr statusUpdate)
        {
            RaiseOnHighLevelStatusUpdated(new StatusUpdate(statusUpdate));
        }

        internal void HandleLowLevelStatusUpdate(IntPtr statusUpdate)
        {
            RaiseOnLowLevelStatusUpdated(new StatusUpdate(statusUpdate));
        }

        // Runs the whole search synchronously, on at most `threadCountLimit`
        // search threads. How it ended, its expected failures included, is told
        // only through the events. When an event handler throws, the run stops
        // at once: every search thread ends within milliseconds, no further
        // result is kept, and the exception (the first one in time, with its
        // stack trace) leaves this method, from a worker thread too. This is
        // also how a front end cancels a run: a handler throws an exception of
        // the front end's own, which it then catches around this call.
        // Only one run may be in progress in the process (the colour and store
        // registries are process-wide): while one is, a call on any finder
        // (from a handler, or from another thread) fails at once with
        // InvalidOperationException "A search run is already in progress", and
        // the run in progress goes on unharmed.
        public void FindMinimumCostCombinations(UInt32 threadCountLimit)
        {
            IntPtr failure;
            int status = NativeMethods.qv_cost_finder_find_minimum_cost_combinations(nativeCostFinder, threadCountLimit, out failure);
            if (status == NativeMethods.CallbackFailed)
            {
                GCHandle handle = GCHandle.FromIntPtr(failure);
                Exception exception = (Exception)handle.Target;
                handle.Free();
                ExceptionDispatchInfo.Capture(exception).Throw();
            }
            NativeMethods.Check(status);
        }

        // The results as view models, built on the first read and kept: ids 1
        // to N in the order of the native results (cheapest first). A read
        // before the run keeps an empty set. The view model is kept before it
        // is filled, so after an error while filling ("Unknown country!",
        // "Unknown country ID", an unknown preferred currency) later reads
        // return the part that was filled.
        public CombinationResultsViewModel CombinationResults
        {
            get
            {
                if (combinationResults != null)
                    return combinationResults;
                combinationResults = new CombinationResultsViewModel();
                UIntPtr count;
                NativeMethods.Check(NativeMethods.qv_cost_finder_result_count(nativeCostFinder, out count));
                UInt32 id = 1;
                for (ulong index = 0; index < count.ToUInt64(); ++index)
                {
                    IntPtr result;
                    NativeMethods.Check(NativeMethods.qv_cost_finder_result(nativeCostFinder, new UIntPtr(index), out result));
                    if (result == IntPtr.Zero)
                        continue;
                    IntPtr cost;
                    UIntPtr costSize;
                    NativeMethods.Check(NativeMethods.qv_combination_total_cost(result, out cost, out costSize));
                    combinationResults.AddCombinationCost(id, TextConversion.UTF8ToString(cost, costSize));
                    ulong lots = NativeMethods.qv_combination_lot_count(result).ToUInt64();
                    for (ulong lot = 0; lot < lots; ++lot)
                        combinationResults.AddCombinationData(new CombinationLotDataViewModel(id, NativeMethods.qv_combination_lot(result, new UIntPtr(lot))));
                    ++id;
                }
                return combinationResults;
            }
        }

        // The wanted-list XML text for store `storeID` of result
        // `combinationID` (1 to N, as CombinationResults numbers them), read
        // from the native results anew, with every line ended by CR LF. An id
        // outside 1 to N fails with ArgumentOutOfRangeException.
        public String CreateWantedListXml(UInt32 combinationID, UInt32 storeID, UInt32 wantedListID)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_cost_finder_create_wanted_list_xml(nativeCostFinder, combinationID, storeID, wantedListID, out text, out size));
            return TextConversion.AnsiToString(text, size).Replace("\n", "\r\n");
        }

        // The machine's hardware thread count; the search never uses more.
        public static UInt32 MaximumNumberOfThreads
        {
            get { return NativeMethods.qv_maximum_number_of_threads(); }
        }

        // The country names, in table order; a new list on each read.
        public static IEnumerable<String> ValidCountries
        {
            get
            {
                List<String> names = new List<String>();
                ulong count = NativeMethods.qv_valid_country_count().ToUInt64();
                for (ulong index = 0; index < count; ++index)
                {
                    IntPtr name;
                    UIntPtr size;
                    NativeMethods.qv_valid_country_name(new UIntPtr(index), out name, out size);
                    names.Add(TextConversion.UTF8ToString(name, size));
                }
                return names;
            }
        }

        // The currency names, in table order; a new list on each read.
        public static IEnumerable<String> ValidCurrencies
        {
            get
            {
                List<String> names = new List<String>();
                ulong count = NativeMethods.qv_valid_currency_count().ToUInt64();
                for (ulong index = 0; index < count; ++index)
                {
                    IntPtr name;
                    UIntPtr size;
                    NativeMethods.qv_valid_currency_name(new UIntPtr(index), out name, out size);
                    names.Add(TextConversion.UTF8ToString(name, size));
                }
                return names;
            }
        }

        // The stored preferences, read through a connection of its own to the
        // database file in the current directory (created with the defaults on
        // its first use); a new object on each read.
        public static Preferences Preferences
        {
            get
            {
                PreferencesHandle stored;
                int status = NativeMethods.qv_preferences_load(out stored);
                using (stored)
                {
                    NativeMethods.Check(status);
                    List<String> regions = new List<String>();
                    ulong count = NativeMethods.qv_preferences_region_count(stored).ToUInt64();
                    for (ulong index = 0; index < count; ++index)
                        regions.Add(PreferenceText(stored, index));
                    IntPtr text;
                    UIntPtr size;
                    NativeMethods.qv_preferences_country(stored, out text, out size);
                    String country = TextConversion.UTF8ToString(text, size);
                    NativeMethods.qv_preferences_currency(stored, out text, out size);
                    String currency = TextConversion.UTF8ToString(text, size);
                    return new Preferences(NativeMethods.qv_preferences_stores_per_combination(stored), country, currency, regions);
                }
            }
        }

        // Deletes the native finder with its results and components, which
        // releases the handles its callbacks held.
        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        protected virtual void Dispose(Boolean disposing)
        {
            if (disposing)
                nativeCostFinder.Dispose();
        }

        private static String PreferenceText(PreferencesHandle preferences, ulong index)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.qv_preferences_region(preferences, new UIntPtr(index), out text, out size);
            return TextConversion.UTF8ToString(text, size);
        }

        // The native-callable proxies. A failure of the managed code they run
        // must not unwind through native frames: it goes back to the engine as
        // a handle, and FindMinimumCostCombinations throws it again.
        private static IntPtr HighLevelStatusUpdateProxy(IntPtr costFinder, IntPtr statusUpdate)
        {
            return Guarded(() => FromHandle(costFinder).HandleHighLevelStatusUpdate(statusUpdate));
        }

        private static IntPtr LowLevelStatusUpdateProxy(IntPtr costFinder, IntPtr statusUpdate)
        {
            return Guarded(() => FromHandle(costFinder).HandleLowLevelStatusUpdate(statusUpdate));
        }

        // Writes one statistic line, decoded in the thread's narrow encoding,
        // to the console.
        private static IntPtr NewStatisticProxy(IntPtr statistic, UIntPtr statisticSize)
        {
            return Guarded(() => Console.WriteLine(TextConversion.AnsiToString(statistic, statisticSize)));
        }

        // Runs `action` for a proxy: zero when it returns, a handle to the
        // exception when it throws.
        private static IntPtr Guarded(Action action)
        {
            try
            {
                action();
                return IntPtr.Zero;
            }
            catch (Exception failure)
            {
                return GCHandle.ToIntPtr(GCHandle.Alloc(failure));
            }
        }

        private static CostFinder FromHandle(IntPtr costFinder)
        {
            return (CostFinder)GCHandle.FromIntPtr(costFinder).Target;
        }

        private static void ReleaseHandle(IntPtr handle)
        {
            GCHandle.FromIntPtr(handle).Free();
        }
    }
}
