using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("QuorvantineBridge")]
// The suite tests the text conversions of the boundary directly.
[assembly: InternalsVisibleTo("QuorvantineBridge.Tests")]
