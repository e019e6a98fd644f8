#pragma once
// Orvanta's presentation engine: the application / presentation / slide /
// fill objects that the cutter drives, working directly on Office Open XML
// packages (.pptx .pptm .ppsx .ppsm .potx .potm). No office suite involved.
//
// Semantics worth knowing:
//  * Slide::copy() puts a snapshot of the slide on the clipboard of its
//    engine session; Presentation::paste() appends the snapshot on its own
//    session's clipboard. A session is what one running engine remembers
//    (clipboard, exported pictures, drawings): it is shared by the
//    Applications made on it and ends with the last of them.
//  * Work is lazy: a slide nobody has changed is its source part. Its copy
//    and its paste carry no text; the part is parsed once, shared by every
//    slide that reads it, and saved as the part's own bytes. The first
//    change gives a slide a document of its own.
//  * A pasted slide keeps its source formatting (layout, master, theme,
//    background), so a piece looks like its source: the source's design
//    and colour scheme, set on its paste, are the paste's own by identity.
//    An empty presentation made by Application::add() adopts the source
//    presentation's settings (slide size, default text style, properties
//    ...) with its first pasted slide.
//  * Fill setters change nothing when asked for the state the fill is
//    already in; a real change rewrites the slide's background.
//  * Every failure is a Failure exception whose text describes it.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "presentation.h"

namespace orvanta {
struct SiblingPieces;
}  // namespace orvanta

namespace orvanta::engine {

class Session;

class Application {
 public:
  // An Application on `shared` (the session of another Application, so
  // that slides copied through one are pasted through the other), or on a
  // session of its own when none is given.
  explicit Application(std::shared_ptr<Session> shared = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  const std::shared_ptr<Session>& session() const { return session_; }
  void setVisible(bool v) { visible_ = v; }
  bool visible() const { return visible_; }
  // Presentations.Open: opens the file and makes it the active presentation.
  Presentation& open(const std::string& fileName);
  // Presentations.Add: a new empty presentation, made active.
  Presentation& add();
  Presentation& activePresentation();
  std::size_t presentationCount() const;
  void quit();
  // The pieces that the presentations saved by this application belong to:
  // their links to one another's slides are kept. None by default.
  void setSiblingPieces(std::shared_ptr<const SiblingPieces> siblings) { siblings_ = std::move(siblings); }

 private:
  friend class Presentation;
  void forget(Presentation* p);
  std::shared_ptr<Session> session_;
  std::vector<std::unique_ptr<Presentation>> presentations_;
  std::shared_ptr<const SiblingPieces> siblings_;
  bool visible_ = false;
  bool quit_ = false;
};

}  // namespace orvanta::engine
