// The status record that both status events of a cost finder carry.
using System;
using System.Runtime.InteropServices;

namespace QuorvantineBridge
{
    /// <summary>
    /// One status report of a cost finder, as both of its status events carry
    /// it: whether the operation failed or ended, its message and its progress.
    /// </summary>
    /// <remarks>
    /// The cost finder makes one for each event. The values are taken from the
    /// engine's report when the object is made, so they read the same during
    /// the event and stay readable after it.
    /// </remarks>
    public class StatusUpdate
    {
        private readonly NativeStatusRecord nativeStatusUpdate;
        private readonly byte[] message;

        // REQUIRES: `record` points at a native status record that lives
        // during this call.
        internal unsafe StatusUpdate(IntPtr record)
        {
            nativeStatusUpdate = *(NativeStatusRecord*)record;
            message = new byte[checked((int)nativeStatusUpdate.MessageSize.ToUInt64())];
            Marshal.Copy(nativeStatusUpdate.Message, message, 0, message.Length);
            nativeStatusUpdate.Message = IntPtr.Zero;
        }

        /// <summary>The operation failed; <see cref="Message"/> then tells the user why.</summary>
        public Boolean Error
        {
            get { return nativeStatusUpdate.Error != 0; }
        }

        /// <summary>The operation has ended: it finished or it failed.</summary>
        public Boolean Complete
        {
            get { return nativeStatusUpdate.Complete != 0; }
        }

        /// <summary>The report was given a message (possibly an empty one).</summary>
        public Boolean HasMessage
        {
            get { return nativeStatusUpdate.HasMessage != 0; }
        }

        /// <summary>
        /// The report's message, decoded in the narrow encoding of the calling
        /// thread's locale; empty when the report has none.
        /// </summary>
        /// <value>A new string on each read.</value>
        public unsafe String Message
        {
            get
            {
                fixed (byte* text = message)
                {
                    return TextConversion.AnsiToString((IntPtr)text, TextConversion.Size(message));
                }
            }
        }

        /// <summary>
        /// The progress cannot be told: <see cref="PercentComplete"/> is -1.0.
        /// (The name is spelled this way in the interface.)
        /// </summary>
        public Boolean Indeterminante
        {
            get { return nativeStatusUpdate.Indeterminate != 0; }
        }

        /// <summary>
        /// The completed fraction of the operation, from 0.0 to 1.0, or -1.0
        /// when it cannot be told.
        /// </summary>
        public Double PercentComplete
        {
            get { return nativeStatusUpdate.PercentComplete; }
        }
    }
}
