// Every entry point of the native engine (libquorvantine.so, the C interface
// of src/bridge/bridge.h.in) that the managed layer calls, and the turning of
// its failures into exceptions. Nothing outside this class declares a
// DllImport. The library is bound by the name "quorvantine", which
// QuorvantineBridge.dll.config beside the assembly maps to the runtime
// library of the assembly's major version (libquorvantine.so.<major>).
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QuorvantineBridge
{
    // One status record as the native status callbacks pass it.
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeStatusRecord
    {
        public int Error;
        public int Complete;
        public int HasMessage;
        public int Indeterminate;
        public double PercentComplete;
        public IntPtr Message;
        public UIntPtr MessageSize;
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate IntPtr NativeStatusCallback(IntPtr context, IntPtr record);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate IntPtr NativeStatisticCallback(IntPtr line, UIntPtr lineSize);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void NativeReleaseCallback(IntPtr handle);

    internal static class NativeMethods
    {
        private const string Library = "quorvantine";

        // The kinds of native failure (QvStatus).
        internal const int Ok = 0;
        internal const int InvalidArgument = 1;
        internal const int OutOfRange = 2;
        internal const int LogicError = 3;
        internal const int OverflowError = 4;
        internal const int RuntimeError = 5;
        internal const int BadAlloc = 6;
        internal const int UnknownError = 7;
        internal const int CallbackFailed = 8;
        internal const int RunInProgress = 9;

        // The managed names of the native parameters that are spelled
        // otherwise here; the others carry the same name on both sides.
        private static readonly Dictionary<string, string> ManagedParameterNames = new Dictionary<string, string>
        {
            { "wantedListPath", "inputFilename" },
            { "combinationId", "combinationID" },
        };

        // The texts of a lot (qv_lot_text).
        internal const int LotStoreName = 0;
        internal const int LotStoreUrl = 1;
        internal const int LotStoreCountry = 2;
        internal const int LotPrice = 3;
        internal const int LotCondition = 4;
        internal const int LotPartNumber = 5;
        internal const int LotColor = 6;
        internal const int LotPart = 7;

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr qv_version();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern void qv_last_error(out IntPtr text, out UIntPtr textSize);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern void qv_last_error_parameter(out IntPtr name, out UIntPtr nameSize);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern unsafe int qv_ansi_to_utf16(IntPtr text, UIntPtr size, out char* units, out UIntPtr unitCount);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern unsafe int qv_utf16_to_ansi(char* units, UIntPtr unitCount, out IntPtr text, out UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_initialize_boost_log(int minimumSeverity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern uint qv_maximum_number_of_threads();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr qv_valid_country_count();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_valid_country_name(UIntPtr index, out IntPtr name, out UIntPtr nameSize);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr qv_valid_currency_count();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_valid_currency_name(UIntPtr index, out IntPtr name, out UIntPtr nameSize);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_preferences_create(uint storesPerCombination, byte[] country, UIntPtr countrySize, byte[] currency, UIntPtr currencySize, out PreferencesHandle preferences);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_preferences_add_region(PreferencesHandle preferences, byte[] region, UIntPtr regionSize);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_preferences_load(out PreferencesHandle preferences);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern uint qv_preferences_stores_per_combination(PreferencesHandle preferences);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_preferences_country(PreferencesHandle preferences, out IntPtr text, out UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_preferences_currency(PreferencesHandle preferences, out IntPtr text, out UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr qv_preferences_region_count(PreferencesHandle preferences);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_preferences_region(PreferencesHandle preferences, UIntPtr index, out IntPtr text, out UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void qv_preferences_destroy(IntPtr preferences);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_cost_finder_create(byte[] wantedListPath, UIntPtr wantedListPathSize, PreferencesHandle preferences,
                                                         NativeStatusCallback highLevelStatusUpdate, IntPtr highLevelContext,
                                                         NativeStatusCallback lowLevelStatusUpdate, IntPtr lowLevelContext,
                                                         NativeStatisticCallback newStatistic, NativeReleaseCallback release,
                                                         out CostFinderHandle costFinder);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_cost_finder_find_minimum_cost_combinations(CostFinderHandle costFinder, uint threadCountLimit, out IntPtr failure);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_cost_finder_result_count(CostFinderHandle costFinder, out UIntPtr count);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_cost_finder_result(CostFinderHandle costFinder, UIntPtr index, out IntPtr result);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_cost_finder_create_wanted_list_xml(CostFinderHandle costFinder, uint combinationId, uint storeId, uint wantedListId, out IntPtr text, out UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_cost_finder_destroy(IntPtr costFinder);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_combination_total_cost(IntPtr result, out IntPtr text, out UIntPtr size);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr qv_combination_lot_count(IntPtr result);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr qv_combination_lot(IntPtr result, UIntPtr index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern uint qv_lot_store_id(IntPtr lot);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern uint qv_lot_quantity(IntPtr lot);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int qv_lot_text(IntPtr lot, int field, out IntPtr text, out UIntPtr size);

        // Raises the exception that stands for a failed native call: the
        // engine's text unchanged, in the exception type that its kind maps to,
        // naming the managed parameter whose argument the engine refused.
        internal static void Check(int status)
        {
            if (status == Ok)
                return;
            IntPtr text;
            UIntPtr textSize;
            qv_last_error(out text, out textSize);
            string message = TextConversion.UTF8ToString(text, textSize);
            string parameter = RefusedParameter();
            switch (status)
            {
            case InvalidArgument:
                throw new ArgumentException(message, parameter);
            case OutOfRange:
                throw new ArgumentOutOfRangeException(parameter, message);
            case LogicError:
            case RunInProgress:
                throw new InvalidOperationException(message);
            case OverflowError:
                throw new OverflowException(message);
            case BadAlloc:
                throw new OutOfMemoryException(message);
            default:
                throw new ExternalException(message);
            }
        }

        // The managed name of the parameter that the last native failure
        // refused; null when it refused none.
        private static string RefusedParameter()
        {
            IntPtr name;
            UIntPtr nameSize;
            qv_last_error_parameter(out name, out nameSize);
            string native = TextConversion.UTF8ToString(name, nameSize);
            if (native.Length == 0)
                return null;
            string managed;
            return ManagedParameterNames.TryGetValue(native, out managed) ? managed : native;
        }
    }
}
