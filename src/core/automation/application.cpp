// The application that opens and adds presentations, on an engine session
// shared with another application or of its own.

#include "application.h"

#include <algorithm>

#include "error_trap.h"
#include "session.h"
#include "slide_data.h"

namespace orvanta::engine {

Application::Application(std::shared_ptr<Session> shared)
    : session_(shared ? std::move(shared) : std::make_shared<Session>()) {}
Application::~Application() = default;

Presentation& Application::open(const std::string& fileName) {
  if (quit_) throw Failure("The presentation application has quit");
  std::shared_ptr<Deck> deck = Deck::open(fileName);
  deck->session = session_;
  std::unique_ptr<Presentation> p(new Presentation(this));
  p->deck_ = deck;
  p->file_ = fileName;
  p->slides_.reserve(deck->slides.size());
  for (const auto& s : deck->slides) p->slides_.push_back(std::make_shared<SlideData>(deck, s.part, s.id, true));
  presentations_.push_back(std::move(p));
  return *presentations_.back();
}

Presentation& Application::add() {
  if (quit_) throw Failure("The presentation application has quit");
  presentations_.emplace_back(new Presentation(this));
  return *presentations_.back();
}

Presentation& Application::activePresentation() {
  for (auto it = presentations_.rbegin(); it != presentations_.rend(); ++it) {
    if (!(*it)->closed_) return **it;
  }
  throw Failure("No presentation is open");
}

std::size_t Application::presentationCount() const {
  return static_cast<std::size_t>(
      std::count_if(presentations_.begin(), presentations_.end(), [](const auto& p) { return !p->closed_; }));
}

void Application::forget(Presentation*) {
  // Closed presentations stay as husks so that references held by a caller
  // fail cleanly instead of dangling; drop the leading ones to bound memory.
  while (presentations_.size() > 64 && presentations_.front()->closed_) presentations_.erase(presentations_.begin());
}

void Application::quit() {
  for (auto& p : presentations_) {
    if (!p->closed_) {
      p->closed_ = true;
      p->slides_.clear();
      p->deck_.reset();
    }
  }
  quit_ = true;
}

}  // namespace orvanta::engine
