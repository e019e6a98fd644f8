#pragma once
// The folder walk shared by "Add All File(s) In Folder" and dropped folders:
// sub-folders level by level, and each folder's files matching a pattern.
// Every walk keeps its own listing state, so a walk started from inside
// another one's event processing leaves both complete.

#include <QString>
#include <functional>
#include <vector>

namespace orvanta::folderwalk {

// Lets pending window events run; empty in UI-free callers.
using EventPump = std::function<void()>;

// The order in which names are added: case-insensitive, with the case
// deciding only between names that differ in nothing else.
bool NameOrder(const QString& a, const QString& b);

// Appends to `folders` (each entry ends with "/") the sub-folders of its
// entries: the direct ones grouped by parent in name order, then, with
// `allLevels`, the next level and so on. Hidden folders (".name") and names
// containing "?" are not entered; symbolic links to folders are not
// followed, so a link loop cannot make the walk endless.
void CollectSubfolders(std::vector<QString>& folders, bool allLevels, const EventPump& pump = {});

// The files (hidden ones included, no folders) of `folder` whose names match
// `pattern`, in listing order, at indices 1..n; an empty result is one
// empty text at index 0. The list grows in steps of 50 after room for 100.
std::vector<QString> ListMatchingFiles(QString folder, const QString& pattern, int* growthSteps = nullptr);

// Case-insensitive wildcard matching of file names: "*" any run, "?" one
// character; a pattern whose extension has exactly three characters also
// matches longer extensions that begin with them ("*.ppt" finds Deck.pptx).
bool MatchesFilePattern(const QString& pattern, const QString& name);

// Removes the separator doubled at the start of a path made from the root
// folder ("//Deck.pptx" becomes "/Deck.pptx").
QString MendRootSeparator(QString path);

}  // namespace orvanta::folderwalk
