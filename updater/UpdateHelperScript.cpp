/*
 * Builds a Windows PowerShell script, and the command line that runs it, which copies a source
 * file over a target path. The script first moves any existing target aside as ".old", so the old
 * file is out of the way before the copy starts. If the target is a folder holding
 * "Contents\x86_64-win\Kivra Tinar.vst3", that inner file is replaced instead. After the copy it
 * removes ".old", or hands it to MoveFileEx when it cannot be deleted.
 */
#include "updater/UpdateHelperScript.h"

namespace tinar
{

namespace
{
bool isPowerShellQuote (juce::juce_wchar c) noexcept
{
    // PowerShell closes a single-quoted string on the typographic single quotes U+2018 to U+201B
    // as well as on the ASCII one, so each of these must be doubled too.
    return c == '\'' || (c >= 0x2018 && c <= 0x201b);
}
} // namespace

juce::String UpdateHelperScript::quote (const juce::String& text)
{
    // Each quote character is written twice, so it stays literal: it's becomes 'it''s'.
    juce::String quoted ("'");
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        quoted << juce::String::charToString (c);
        if (isPowerShellQuote (c))
            quoted << juce::String::charToString (c);
    }
    return quoted + "'";
}

juce::String UpdateHelperScript::makeText (const juce::String& source, const juce::String& target)
{
    // Paths go through -LiteralPath everywhere: with -Path, brackets in a folder name are a wildcard.
    const juce::StringArray lines {
        "$ErrorActionPreference = 'Stop'",
        "$src = " + quote (source),
        "$dst = " + quote (target),
        "$old = $dst + '.old'",
        "New-Item -ItemType Directory -Force -Path ([System.IO.Path]::GetDirectoryName($dst)) | Out-Null",
        "Remove-Item -LiteralPath $old -Force -ErrorAction SilentlyContinue",
        "if (Test-Path -LiteralPath $dst) {",
        "    if (Test-Path -LiteralPath $dst -PathType Container) {",
        "        $inner = [System.IO.Path]::Combine($dst, 'Contents', 'x86_64-win', 'Kivra Tinar.vst3')",
        "        if (Test-Path -LiteralPath $inner -PathType Leaf) {",
        "            $dst = $inner",
        "            $old = $dst + '.old'",
        "            Remove-Item -LiteralPath $old -Force -ErrorAction SilentlyContinue",
        "        }",
        "    }",
        "    Move-Item -LiteralPath $dst -Destination $old -Force",
        "}",
        "Copy-Item -LiteralPath $src -Destination $dst -Force",
        "if (Test-Path -LiteralPath $old) {",
        "    Remove-Item -LiteralPath $old -Force -ErrorAction SilentlyContinue",
        "    if (Test-Path -LiteralPath $old) {",
        "        Add-Type -Namespace Kivra -Name K32Upd -MemberDefinition '[DllImport(\"kernel32.dll\", CharSet = CharSet.Unicode, SetLastError = true)] public static extern bool MoveFileEx(string lpExistingFileName, string lpNewFileName, int dwFlags);'",
        // A plain $null would reach the string parameter as an empty text, not as no destination.
        "        [Kivra.K32Upd]::MoveFileEx($old, [System.Management.Automation.Language.NullString]::Value, 4) | Out-Null",
        "    }",
        "}",
        "exit 0",
    };
    // Lines end in CRLF, and so does the last one.
    return lines.joinIntoString ("\r\n") + "\r\n";
}

juce::MemoryBlock UpdateHelperScript::makeFileBytes (const juce::String& source, const juce::String& target)
{
    juce::MemoryBlock bytes;
    const unsigned char bom[] = { 0xef, 0xbb, 0xbf };
    // The UTF-8 byte order mark makes Windows PowerShell read non-ASCII path characters as UTF-8.
    bytes.append (bom, sizeof (bom));
    const auto text = makeText (source, target);
    bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return bytes;
}

juce::String UpdateHelperScript::getProgramPath (const juce::String& systemFolder)
{
    // Trailing slashes are trimmed so the join never doubles a separator: "C:\Windows\System32\"
    // gives "C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe".
    return systemFolder.trimCharactersAtEnd ("\\/") + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

juce::String UpdateHelperScript::getParameters (const juce::String& scriptPath)
{
    // The path is wrapped in double quotes so that spaces in it survive.
    return "-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"" + scriptPath + "\"";
}

} // namespace tinar
