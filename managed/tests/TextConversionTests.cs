using System;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;

namespace QuorvantineBridge.Tests
{
    [TestFixture]
    public class TextConversionTests
    {
        private const string NullNotSupported = "NULLPTR is not supported for this conversion.";

        private delegate string Decoder(IntPtr text, UIntPtr size);

        private static string Decode(byte[] bytes, Decoder decoder)
        {
            GCHandle pinned = GCHandle.Alloc(bytes, GCHandleType.Pinned);
            try
            {
                return decoder(pinned.AddrOfPinnedObject(), new UIntPtr((uint)bytes.Length));
            }
            finally
            {
                pinned.Free();
            }
        }

        [Test]
        public void UTF8ToStringKeepsEveryByteAndReplacesMalformedOnes()
        {
            byte[] text = { 0x41, 0x00, 0xE2, 0x82, 0xAC, 0xFF, 0x42 };
            Assert.AreEqual("A\0\u20AC\uFFFDB", Decode(text, TextConversion.UTF8ToString));
            Assert.AreEqual("", Decode(new byte[0], TextConversion.UTF8ToString));
        }

        // The suite's default locale is "C", whose narrow encoding is ASCII:
        // every byte outside it is one replacement character.
        [TestCase(new byte[] { 0x41, 0x00, 0x42 }, "A\0B")]
        [TestCase(new byte[] { 0x41, 0xC3, 0xA9 }, "A\uFFFD\uFFFD")]
        [TestCase(new byte[0], "")]
        public void AnsiToStringDecodesInTheNarrowEncoding(byte[] text, string expected)
        {
            Assert.AreEqual(expected, Decode(text, TextConversion.AnsiToString));
        }

        [TestCase("A\0B", new byte[] { 0x41, 0x00, 0x42 })]
        [TestCase("Aé", new byte[] { 0x41, 0x3F })]
        [TestCase("\U0001F600!", new byte[] { 0x3F, 0x21 })]
        [TestCase("", new byte[0])]
        public void StringToAnsiGivesTheDefaultCharacterForWhatTheEncodingLacks(string text, byte[] expected)
        {
            CollectionAssert.AreEqual(expected, TextConversion.StringToAnsi(text, "value"));
        }

        // Not a test case: an attribute cannot carry a lone surrogate.
        [Test]
        public void StringToAnsiGivesTheDefaultCharacterForALoneSurrogate()
        {
            CollectionAssert.AreEqual(new byte[] { 0x3F, 0x78 }, TextConversion.StringToAnsi("\uD800x", "value"));
        }

        [Test, Category("Utf8Locale")]
        public void AnsiIsUtf8UnderAUtf8Locale()
        {
            Assert.AreEqual("Aé\uFFFD", Decode(new byte[] { 0x41, 0xC3, 0xA9, 0xC3 }, TextConversion.AnsiToString));
            CollectionAssert.AreEqual(Encoding.UTF8.GetBytes("Aé\U0001F600"), TextConversion.StringToAnsi("Aé\U0001F600", "value"));
            CollectionAssert.AreEqual(new byte[] { 0x3F }, TextConversion.StringToAnsi("\uDC00", "value"));
        }

        [Test]
        public void StringToAnsiRejectsNull()
        {
            ArgumentNullException error = Assert.Throws<ArgumentNullException>(() => TextConversion.StringToAnsi(null, "value"));
            Assert.AreEqual("value", error.ParamName);
            StringAssert.StartsWith(NullNotSupported, error.Message);
        }

        [Test]
        public void AnsiToStringRejectsTextsLongerThanIntMax()
        {
            // The length is checked before any byte is read.
            ArgumentOutOfRangeException error = Assert.Throws<ArgumentOutOfRangeException>(
                () => TextConversion.AnsiToString(IntPtr.Zero, new UIntPtr(2147483648u)));
            Assert.AreEqual("Size of string exceeds INT_MAX.", error.Message);
        }
    }
}
