// The text conversions of the managed boundary. The engine's texts are
// narrow byte strings; each crosses either as UTF-8 or in the narrow encoding
// of the calling thread's locale ("ANSI"), which the native side converts
// with iconv.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace QuorvantineBridge
{
    internal static class TextConversion
    {
        private const string NullNotSupported = "NULLPTR is not supported for this conversion.";

        // All `size` bytes at `text`, zero bytes included, decoded as UTF-8;
        // a malformed sequence becomes U+FFFD.
        internal static string UTF8ToString(IntPtr text, UIntPtr size)
        {
            byte[] bytes = new byte[checked((int)size.ToUInt64())];
            Marshal.Copy(text, bytes, 0, bytes.Length);
            return Encoding.UTF8.GetString(bytes);
        }

        // All `size` bytes at `text` decoded in the thread's narrow encoding.
        internal static unsafe string AnsiToString(IntPtr text, UIntPtr size)
        {
            char* units;
            UIntPtr unitCount;
            NativeMethods.Check(NativeMethods.qv_ansi_to_utf16(text, size, out units, out unitCount));
            return new string(units, 0, checked((int)unitCount.ToUInt64()));
        }

        // The string in the thread's narrow encoding, without best-fit
        // mapping: a character the encoding lacks becomes "?". A null string
        // fails as the argument `paramName`.
        internal static unsafe byte[] StringToAnsi(string value, string paramName)
        {
            if (value == null)
                throw new ArgumentNullException(paramName, NullNotSupported);
            IntPtr text;
            UIntPtr size;
            fixed (char* units = value)
            {
                NativeMethods.Check(NativeMethods.qv_utf16_to_ansi(units, new UIntPtr((uint)value.Length), out text, out size));
            }
            byte[] bytes = new byte[checked((int)size.ToUInt64())];
            Marshal.Copy(text, bytes, 0, bytes.Length);
            return bytes;
        }

        // The string in UTF-8, as the file system's names are taken. A null
        // string fails as the argument `paramName`.
        internal static byte[] StringToUtf8(string value, string paramName)
        {
            if (value == null)
                throw new ArgumentNullException(paramName, NullNotSupported);
            return Encoding.UTF8.GetBytes(value);
        }

        internal static UIntPtr Size(byte[] bytes)
        {
            return new UIntPtr((uint)bytes.Length);
        }
    }
}
