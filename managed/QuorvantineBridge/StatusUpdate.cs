// The status record that both status events of a cost finder carry.
using System;
using System.Runtime.InteropServices;

namespace QuorvantineBridge
{
    // One native status report, made for the event that carries it. The
    // native record lives only while the event's handlers run, so the values
    // are taken when the wrapper is made; they read the same during the event
    // and stay readable afterwards.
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

        // The operation failed.
        public Boolean Error
        {
            get { return nativeStatusUpdate.Error != 0; }
        }

        // The operation has ended: finished or failed.
        public Boolean Complete
        {
            get { return nativeStatusUpdate.Complete != 0; }
        }

        // The report was given a message (possibly an empty one).
        public Boolean HasMessage
        {
            get { return nativeStatusUpdate.HasMessage != 0; }
        }

        // The message, decoded in the thread's narrow encoding; a new string
        // on each read.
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

        // The progress cannot be told (the fraction is negative).
        public Boolean Indeterminante
        {
            get { return nativeStatusUpdate.Indeterminate != 0; }
        }

        // The completed fraction from 0.0 to 1.0, or -1.0 when it cannot be told.
        public Double PercentComplete
        {
            get { return nativeStatusUpdate.PercentComplete; }
        }
    }
}
