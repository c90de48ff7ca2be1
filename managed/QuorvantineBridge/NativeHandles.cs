// Owning holders of native objects. Each deletes its object exactly once:
// when disposed, or when finalized if it never was.
using System;
using System.Runtime.InteropServices;

namespace QuorvantineBridge
{
    // Owns one native cost finder; deleting it deletes its results and
    // components and releases its callbacks' handles. A call that passes the
    // holder keeps it from being released until the call returns, so a
    // Dispose during a run deletes the finder once the run has ended.
    internal sealed class CostFinderHandle : SafeHandle
    {
        private CostFinderHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            return NativeMethods.qv_cost_finder_destroy(handle) == NativeMethods.Ok;
        }
    }

    // Owns one native preferences record.
    internal sealed class PreferencesHandle : SafeHandle
    {
        private PreferencesHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            NativeMethods.qv_preferences_destroy(handle);
            return true;
        }
    }
}
