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
// a time; a Dispose during its search takes effect when the search ends. One
// search runs in the process at a time (see FindMinimumCostCombinations).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace QuorvantineBridge
{
    /// <summary>
    /// Finds the cheapest ways to buy a wanted list from a given number of
    /// marketplace stores: one finder per search.
    /// </summary>
    /// <remarks>
    /// <para>
    /// Create a finder with <see cref="GetInstance"/>, subscribe to
    /// <see cref="OnHighLevelStatusUpdated"/> and <see cref="OnLowLevelStatusUpdated"/>,
    /// run the search with <see cref="FindMinimumCostCombinations"/>, read
    /// <see cref="CombinationResults"/> and the per-store texts of
    /// <see cref="CreateWantedListXml"/>, and dispose the finder.
    /// </para>
    /// <para>
    /// The events are raised synchronously on the thread that reports, with no
    /// dispatcher: a front end with a user interface hands the data over to
    /// its own thread itself. A finder is used by one thread at a time; a
    /// <see cref="Dispose()"/> while its search runs (from a handler or from
    /// another thread) is deferred until the search has ended. The static
    /// members may be used at any time. Errors of the engine are not caught:
    /// they reach the caller as exceptions.
    /// </para>
    /// <para>
    /// Statistic lines of the search (the numbers of possible combinations,
    /// the minimum number of stores, the purchases kept) raise no event: each
    /// is written as one line to the console with
    /// <see cref="Console.WriteLine(String)"/>, so <see cref="Console.SetOut"/>
    /// redirects them.
    /// </para>
    /// <para>
    /// A finder that is not disposed is never collected: the engine's finder
    /// holds it through its callbacks until <see cref="Dispose()"/>, with its
    /// database connections. After <see cref="Dispose()"/> every instance
    /// member other than <see cref="Dispose()"/> and the event accessors
    /// throws <see cref="ObjectDisposedException"/>.
    /// </para>
    /// </remarks>
    public class CostFinder : IDisposable
    {
        /// <summary>The handler of a status event.</summary>
        /// <param name="statusUpdate">
        /// The report. Read what is needed while the handler runs.
        /// </param>
        public delegate void StatusUpdateHandler(StatusUpdate statusUpdate);

        private StatusUpdateHandler onHighLevelStatusUpdated;
        private StatusUpdateHandler onLowLevelStatusUpdated;
        private readonly CostFinderHandle nativeCostFinder;
        private CombinationResultsViewModel combinationResults;
        // Guards combinationResults: it is built by one reader at a time and
        // dropped after every run.
        private readonly object combinationResultsLock = new object();

        // The native-callable entries. Static, so they stay alive for as long
        // as any native cost finder may call them.
        private static readonly NativeStatusCallback HighLevelStatusUpdateEntry = HighLevelStatusUpdateProxy;
        private static readonly NativeStatusCallback LowLevelStatusUpdateEntry = LowLevelStatusUpdateProxy;
        private static readonly NativeStatisticCallback NewStatisticEntry = NewStatisticProxy;
        private static readonly NativeReleaseCallback ReleaseHandleEntry = ReleaseHandle;

        /// <summary>
        /// Creates a finder for the wanted list in <paramref name="inputFilename"/>
        /// with the user's preferences, which are stored in the database file
        /// of the current directory for later runs.
        /// </summary>
        /// <remarks>
        /// <para>
        /// Sets the engine's log up at severity warning: until the first call
        /// in the process the engine writes nothing to standard output (its
        /// warnings and errors go to standard error); from then on its
        /// records of severity warning and above go to the process's standard
        /// output, one line each (time, thread, severity, message). A second
        /// call writes the error record "Boost::Log already initialized!".
        /// Native code writes to the file descriptor itself, so
        /// <see cref="Console.SetOut"/> does not catch these lines; a front
        /// end that wants them elsewhere points descriptor 1 elsewhere.
        /// </para>
        /// <para>
        /// The country, the currency and the region names are converted to the
        /// narrow encoding of the calling thread's locale, the region names
        /// first; the path goes to the file system unchanged, as UTF-8
        /// (whatever the locale, as Mono's own file names do). No event is
        /// raised before the finder is returned. The wanted list is read only
        /// when the search runs.
        /// </para>
        /// <para>
        /// The arguments are checked before anything is stored: the path, the
        /// number of stores, the country, the currency and the regions, in
        /// this order. Only a finder that is created stores its preferences,
        /// with the names exactly as given.
        /// </para>
        /// </remarks>
        /// <param name="inputFilename">The path of the wanted-list file (BrickLink or BrickStore/BrickStock XML).</param>
        /// <param name="storesPerCombination">The number of stores to buy from, 1 to 11.</param>
        /// <param name="country">The buyer's country, a name of <see cref="ValidCountries"/>.</param>
        /// <param name="currency">The currency to show costs in, a name of <see cref="ValidCurrencies"/>.</param>
        /// <param name="regions">
        /// The names of the regions whose stores are considered: Africa, Asia,
        /// Australia &amp; Oceania, Europe, European Union, Middle East, North
        /// America, South America.
        /// </param>
        /// <returns>The new finder, which the caller disposes.</returns>
        /// <exception cref="ArgumentNullException">
        /// An argument is null, or a region name is null (the
        /// <see cref="ArgumentException.ParamName"/> is then "regions"); the
        /// message of a null text starts with "NULLPTR is not supported for
        /// this conversion.".
        /// </exception>
        /// <exception cref="ArgumentOutOfRangeException">
        /// "storesPerCombination must be from 1 to 11", with the
        /// <see cref="ArgumentException.ParamName"/> "storesPerCombination".
        /// </exception>
        /// <exception cref="ArgumentException">
        /// A name outside the tables: "Unknown country name" (ParamName
        /// "country"), "Unknown currency name" ("currency") or "Unknown region
        /// name: " and the name ("regions"); "wantedListPath holds a zero byte"
        /// ("inputFilename") for a path with a U+0000 character. The message
        /// starts with that text (.NET adds the parameter's name); nothing
        /// is stored. Also a text that the locale's encoding cannot convert.
        /// </exception>
        /// <exception cref="ExternalException">The errors of the database.</exception>
        public static CostFinder GetInstance(String inputFilename, UInt32 storesPerCombination, String country, String currency, List<String> regions)
        {
            NativeMethods.Check(NativeMethods.qv_initialize_boost_log(3));
            if (regions == null)
                throw new ArgumentNullException("regions");
            List<byte[]> nativeRegions = new List<byte[]>();
            foreach (String region in regions)
                nativeRegions.Add(TextConversion.StringToAnsi(region, "regions"));
            byte[] nativeCountry = TextConversion.StringToAnsi(country, "country");
            byte[] nativeCurrency = TextConversion.StringToAnsi(currency, "currency");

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
                byte[] path = TextConversion.StringToUtf8(inputFilename, "inputFilename");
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

        /// <summary>
        /// Raised once per step of the run, at its end (<see cref="StatusUpdate.Complete"/>)
        /// and at its failure (<see cref="StatusUpdate.Error"/>, with a message
        /// for the user).
        /// </summary>
        /// <remarks>Always raised on the thread that runs the search.</remarks>
        public event StatusUpdateHandler OnHighLevelStatusUpdated
        {
            [MethodImpl(MethodImplOptions.Synchronized)]
            add { onHighLevelStatusUpdated += value; }
            [MethodImpl(MethodImplOptions.Synchronized)]
            remove { onHighLevelStatusUpdated -= value; }
        }

        /// <summary>
        /// Raised for every status or progress report within a step: the
        /// downloads, the store pages and the combination search.
        /// </summary>
        /// <remarks>
        /// Raised on the thread that runs the search, except the progress of a
        /// combination search on more than one thread, which arrives on the
        /// search's worker threads, one call at a time. The search threads wait
        /// while a handler runs.
        /// </remarks>
        public event StatusUpdateHandler OnLowLevelStatusUpdated
        {
            [MethodImpl(MethodImplOptions.Synchronized)]
            add { onLowLevelStatusUpdated += value; }
            [MethodImpl(MethodImplOptions.Synchronized)]
            remove { onLowLevelStatusUpdated -= value; }
        }

        /// <summary>Calls the handlers of <see cref="OnHighLevelStatusUpdated"/>, if any.</summary>
        /// <param name="statusUpdate">The report to hand them.</param>
        protected void RaiseOnHighLevelStatusUpdated(StatusUpdate statusUpdate)
        {
            StatusUpdateHandler handler = onHighLevelStatusUpdated;
            if (handler != null)
                handler(statusUpdate);
        }

        /// <summary>Calls the handlers of <see cref="OnLowLevelStatusUpdated"/>, if any.</summary>
        /// <param name="statusUpdate">The report to hand them.</param>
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

        /// <summary>
        /// Runs the whole search on the calling thread and returns when it is
        /// over: reads the wanted list, downloads what the cache lacks, searches
        /// every combination of stores and keeps the cheapest.
        /// </summary>
        /// <remarks>
        /// <para>
        /// How the run ended, its expected failures included (a wanted list
        /// that cannot be read, a failed download), is told only through the
        /// events; the results are then empty. A finder may run again: the
        /// wanted list is read anew, and from the end of the run on
        /// <see cref="CombinationResults"/> describes the new run (the object
        /// read before stays as it was).
        /// </para>
        /// <para>
        /// When an event handler throws, the run stops at once: every search
        /// thread ends within milliseconds, no further result is kept, and the
        /// exception (the first one in time, with its stack trace) leaves this
        /// method, from a worker thread too. This is also how a front end
        /// cancels a run: a handler throws an exception of the front end's own,
        /// which it then catches around this call.
        /// </para>
        /// <para>
        /// Only one run may be in progress in the process (the colour and store
        /// registries are process-wide): while one is, a call on any finder,
        /// from a handler or from another thread, fails at once and the run in
        /// progress goes on unharmed.
        /// </para>
        /// <para>
        /// While the run goes on, <see cref="CombinationResults"/> and
        /// <see cref="CreateWantedListXml"/> may be read from this finder's
        /// handlers (they find no result before the run's end); from any
        /// other thread they throw <see cref="InvalidOperationException"/>
        /// "The results cannot be read while the cost finder runs". A
        /// <see cref="Dispose()"/> meanwhile, from a handler or another
        /// thread, returns at once and deletes the engine's finder when the
        /// run has ended; this call then returns as it would have.
        /// </para>
        /// </remarks>
        /// <param name="threadCountLimit">
        /// The most threads the combination search may use; it never uses more
        /// than <see cref="MaximumNumberOfThreads"/>.
        /// </param>
        /// <exception cref="InvalidOperationException">
        /// "A search run is already in progress": another run, on this finder
        /// or another, has not ended yet.
        /// </exception>
        /// <exception cref="Exception">
        /// The exception an event handler threw, from a worker thread too: it
        /// stops the run.
        /// </exception>
        /// <exception cref="ObjectDisposedException">The finder has been disposed.</exception>
        public void FindMinimumCostCombinations(UInt32 threadCountLimit)
        {
            ThrowIfDisposed();
            IntPtr failure;
            int status;
            // The results read before are those of the last run, which this
            // one releases as it starts.
            lock (combinationResultsLock)
                combinationResults = null;
            try
            {
                status = NativeMethods.qv_cost_finder_find_minimum_cost_combinations(nativeCostFinder, threadCountLimit, out failure);
            }
            finally
            {
                // The engine's results are those of this run now (or none).
                lock (combinationResultsLock)
                    combinationResults = null;
            }
            if (status == NativeMethods.CallbackFailed)
            {
                GCHandle handle = GCHandle.FromIntPtr(failure);
                Exception exception = (Exception)handle.Target;
                handle.Free();
                ExceptionDispatchInfo.Capture(exception).Throw();
            }
            NativeMethods.Check(status);
        }

        /// <summary>
        /// The kept combinations of the run, cheapest first, numbered 1 to N,
        /// with their total costs and lots.
        /// </summary>
        /// <remarks>
        /// Built on the first read after a run and kept until the next run:
        /// later reads return the same object, from any thread; readers on
        /// several threads at once all get the one complete object. A read
        /// before the first run gives an empty object, kept until the run.
        /// When an error stops the building, nothing is kept and the next
        /// read builds anew.
        /// </remarks>
        /// <exception cref="ExternalException">"Unknown country!" for a store that is not registered.</exception>
        /// <exception cref="ArgumentException">
        /// "Unknown country ID" for a store whose country is not known.
        /// </exception>
        /// <exception cref="InvalidOperationException">
        /// "The results cannot be read while the cost finder runs": read from
        /// another thread than the run's handlers while the finder runs.
        /// </exception>
        /// <exception cref="ObjectDisposedException">The finder has been disposed.</exception>
        public CombinationResultsViewModel CombinationResults
        {
            get
            {
                ThrowIfDisposed();
                lock (combinationResultsLock)
                {
                    if (combinationResults == null)
                        combinationResults = BuildCombinationResults();
                    return combinationResults;
                }
            }
        }

        // The view models of the engine's results, numbered 1 to N.
        private CombinationResultsViewModel BuildCombinationResults()
        {
            CombinationResultsViewModel results = new CombinationResultsViewModel();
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
                results.AddCombinationCost(id, TextConversion.UTF8ToString(cost, costSize));
                ulong lots = NativeMethods.qv_combination_lot_count(result).ToUInt64();
                for (ulong lot = 0; lot < lots; ++lot)
                    results.AddCombinationData(new CombinationLotDataViewModel(id, NativeMethods.qv_combination_lot(result, new UIntPtr(lot))));
                ++id;
            }
            return results;
        }

        /// <summary>
        /// The wanted-list XML text of what to buy in one store of one
        /// combination, for uploading to the marketplace.
        /// </summary>
        /// <remarks>Read from the engine's results anew on each call, not from <see cref="CombinationResults"/>.</remarks>
        /// <param name="combinationID">The combination, 1 to N as <see cref="CombinationResults"/> numbers them.</param>
        /// <param name="storeID">The store, a <see cref="CombinationLotDataViewModel.StoreId"/> of that combination.</param>
        /// <param name="wantedListID">The id of the marketplace's wanted list that the text adds to.</param>
        /// <returns>
        /// The XML text, every line ended by CR LF; for a store that the
        /// combination does not buy from, "&lt;INVENTORY&gt;\r\n&lt;/INVENTORY&gt;".
        /// </returns>
        /// <exception cref="ArgumentOutOfRangeException">
        /// "No combination with this ID" for an id outside 1 to N, with the
        /// <see cref="ArgumentException.ParamName"/> "combinationID".
        /// </exception>
        /// <exception cref="InvalidOperationException">
        /// "The results cannot be read while the cost finder runs", as for
        /// <see cref="CombinationResults"/>.
        /// </exception>
        /// <exception cref="ObjectDisposedException">The finder has been disposed.</exception>
        public String CreateWantedListXml(UInt32 combinationID, UInt32 storeID, UInt32 wantedListID)
        {
            ThrowIfDisposed();
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_cost_finder_create_wanted_list_xml(nativeCostFinder, combinationID, storeID, wantedListID, out text, out size));
            return TextConversion.AnsiToString(text, size).Replace("\n", "\r\n");
        }

        /// <summary>
        /// The version of the native library that was loaded
        /// (libquorvantine.so), major, minor and patch.
        /// </summary>
        /// <remarks>
        /// The assembly binds only to the library of its own major version, so
        /// the major version is always the assembly's.
        /// </remarks>
        public static Version LibraryVersion
        {
            get { return new Version(Marshal.PtrToStringAnsi(NativeMethods.qv_version())); }
        }

        /// <summary>The number of hardware threads of the machine; the search never uses more.</summary>
        public static UInt32 MaximumNumberOfThreads
        {
            get { return NativeMethods.qv_maximum_number_of_threads(); }
        }

        /// <summary>The names of the countries that the preferences accept, in table order.</summary>
        /// <value>A new list on each read.</value>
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
                    NativeMethods.Check(NativeMethods.qv_valid_country_name(new UIntPtr(index), out name, out size));
                    names.Add(TextConversion.UTF8ToString(name, size));
                }
                return names;
            }
        }

        /// <summary>The names of the currencies that the preferences accept, in table order.</summary>
        /// <value>A new list on each read.</value>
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
                    NativeMethods.Check(NativeMethods.qv_valid_currency_name(new UIntPtr(index), out name, out size));
                    names.Add(TextConversion.UTF8ToString(name, size));
                }
                return names;
            }
        }

        /// <summary>
        /// The preferences stored in the database file of the current
        /// directory, which is created with the default preferences on its
        /// first use.
        /// </summary>
        /// <value>A new object on each read; changing it changes nothing stored.</value>
        /// <exception cref="ExternalException">The errors of the database.</exception>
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
                    NativeMethods.Check(NativeMethods.qv_preferences_country(stored, out text, out size));
                    String country = TextConversion.UTF8ToString(text, size);
                    NativeMethods.Check(NativeMethods.qv_preferences_currency(stored, out text, out size));
                    String currency = TextConversion.UTF8ToString(text, size);
                    return new Preferences(NativeMethods.qv_preferences_stores_per_combination(stored), country, currency, regions);
                }
            }
        }

        /// <summary>
        /// Deletes the engine's finder with its results and its database
        /// connections. Results already read stay valid.
        /// </summary>
        /// <remarks>
        /// Called while the finder's search runs (from one of its handlers or
        /// from another thread), it returns at once: the finder counts as
        /// disposed from then on, and the engine's finder is deleted when the
        /// search has ended.
        /// </remarks>
        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        /// <summary>The worker of <see cref="Dispose()"/>.</summary>
        /// <param name="disposing">True when called from <see cref="Dispose()"/>; false does nothing.</param>
        protected virtual void Dispose(Boolean disposing)
        {
            if (disposing)
                nativeCostFinder.Dispose();
        }

        private void ThrowIfDisposed()
        {
            if (nativeCostFinder.IsClosed)
                throw new ObjectDisposedException(GetType().FullName);
        }

        private static String PreferenceText(PreferencesHandle preferences, ulong index)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_preferences_region(preferences, new UIntPtr(index), out text, out size));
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
