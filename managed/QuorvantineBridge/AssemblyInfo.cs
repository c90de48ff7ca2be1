using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("QuorvantineBridge")]
[assembly: AssemblyVersion("1.0.0.0")]
// The suite tests the text conversions of the boundary directly.
[assembly: InternalsVisibleTo("QuorvantineBridge.Tests")]
