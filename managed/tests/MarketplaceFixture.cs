// What every test of the suite shares: the fake marketplace, started once on
// a free loopback port before the first test and pointed at through the
// marketplace settings (which the engine reads once per process), and a
// fresh current directory per test, since the database file lives there.
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using System.Threading;
using NUnit.Framework;

namespace QuorvantineBridge.Tests
{
    [SetUpFixture]
    public class MarketplaceFixture
    {
        private Process marketplace;
        private Thread drain;

        // The server runs under a small shell that ends it as soon as this
        // process's end of the shell's standard input closes: at the tear-down
        // below, or when the test process dies, so that no server outlives the
        // suite (and keeps its output pipes open).
        private const string Watchdog =
            "\"$0\" \"$@\" 2>&1 & server=$!; cat >/dev/null; kill $server; wait $server";

        [SetUp]
        public void StartMarketplace()
        {
            ProcessStartInfo start = new ProcessStartInfo("/bin/sh",
                                                          "-c '" + Watchdog + "' \"" + TestPaths.FakeMarketplace +
                                                          "\" --port 0 \"" + Fixture("catalogue.txt") + "\"");
            start.UseShellExecute = false;
            start.RedirectStandardInput = true;
            start.RedirectStandardOutput = true;
            marketplace = Process.Start(start);
            string banner = marketplace.StandardOutput.ReadLine();
            Match port = Regex.Match(banner ?? "", @"http://127\.0\.0\.1:(\d+)/");
            Assert.IsTrue(port.Success, "fake-marketplace did not start: " + banner);
            // It prints every request; keep its pipe drained.
            drain = new Thread(() => { while (marketplace.StandardOutput.ReadLine() != null) { } });
            drain.IsBackground = true;
            drain.Start();
            Environment.SetEnvironmentVariable("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1");
            Environment.SetEnvironmentVariable("QUORVANTINE_MARKETPLACE_SERVICE", port.Groups[1].Value);
        }

        [TearDown]
        public void StopMarketplace()
        {
            marketplace.StandardInput.Close();
            marketplace.WaitForExit();
            drain.Join();
            marketplace.Dispose();
        }

        internal static string Fixture(string name)
        {
            return Path.Combine(TestPaths.Fixtures, name);
        }
    }

    // A test that runs in a directory of its own, with its own database file.
    public abstract class DatabaseTest
    {
        private string previousDirectory;
        private string directory;

        [SetUp]
        public void EnterFreshDirectory()
        {
            previousDirectory = Directory.GetCurrentDirectory();
            directory = Path.Combine(Path.GetTempPath(), "quorvantine-managed-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(directory);
            Directory.SetCurrentDirectory(directory);
        }

        [TearDown]
        public void LeaveDirectory()
        {
            Directory.SetCurrentDirectory(previousDirectory);
            Directory.Delete(directory, true);
        }
    }

    // Captures what native code writes to the process's standard output (the
    // log records) while an action runs.
    internal static class NativeStandardOutput
    {
        [DllImport("libc", SetLastError = true)]
        private static extern int dup(int fd);

        [DllImport("libc", SetLastError = true)]
        private static extern int dup2(int fd, int fd2);

        [DllImport("libc")]
        private static extern int fflush(IntPtr stream);

        internal static string Capture(Action action)
        {
            string path = Path.GetTempFileName();
            try
            {
                using (FileStream file = new FileStream(path, FileMode.Truncate))
                {
                    fflush(IntPtr.Zero);
                    int saved = dup(1);
                    Assert.That(saved, Is.GreaterThanOrEqualTo(0));
                    dup2((int)file.SafeFileHandle.DangerousGetHandle(), 1);
                    try
                    {
                        action();
                    }
                    finally
                    {
                        fflush(IntPtr.Zero);
                        dup2(saved, 1);
                    }
                }
                return File.ReadAllText(path);
            }
            finally
            {
                File.Delete(path);
            }
        }
    }
}
