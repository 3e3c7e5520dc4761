// Event dispatch cost with 0, 1 and 10 listeners: a bare event notification, and the full
// update dispatch (renderer hook, application, then the core update event).
#include <benchmark/benchmark.h>

#include <vector>

#include "ofEvents.h"

namespace {

// Times event dispatch by subscribing as many small listeners as the benchmark's argument asks
// for, then firing the event in the timed loop. Each listener vector gets its full size before
// subscribing starts, since growing it later would move elements whose addresses were already
// handed over. The first case notifies an event of its own; the others go through the shared event
// hub and take their listeners off it again before returning.
struct Counter {
  int calls = 0;
  void onEvent(ofEventArgs&) { benchmark::DoNotOptimize(++calls); }
};

void BM_Notify(benchmark::State& state) {
  ofEvent<ofEventArgs> event;
  std::vector<Counter> listeners(static_cast<size_t>(state.range(0)));
  for (auto& l : listeners) ofSubscribe(event, &l, &Counter::onEvent);
  ofEventArgs args;
  for (auto _ : state) event.notify(nullptr, args);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Notify)->Arg(0)->Arg(1)->Arg(10);

void BM_DispatchUpdate(benchmark::State& state) {
  std::vector<Counter> listeners(static_cast<size_t>(state.range(0)));
  ofEvent<ofEventArgs>& onUpdate = ofGetEventHub().onUpdate;
  for (auto& l : listeners) ofSubscribe(onUpdate, &l, &Counter::onEvent);
  for (auto _ : state) ofDispatchUpdate();
  // The hub outlives this call but the vector does not: listeners left on it would dangle and add
  // to the count of later runs.
  for (auto& l : listeners) ofUnsubscribe(onUpdate, &l, &Counter::onEvent);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchUpdate)->Arg(0)->Arg(1)->Arg(10);

void BM_DispatchMousePressedReleased(benchmark::State& state) {
  struct MouseCounter {
    int calls = 0;
    void onMouse(ofMouseEventArgs& a) { benchmark::DoNotOptimize(calls += a.button); }
  };
  std::vector<MouseCounter> mouse(static_cast<size_t>(state.range(0)));
  ofEventHub& hub = ofGetEventHub();
  for (auto& m : mouse) {
    ofSubscribe(hub.onMousePressed, &m, &MouseCounter::onMouse);
    ofSubscribe(hub.onMouseReleased, &m, &MouseCounter::onMouse);
  }
  for (auto _ : state) {
    ofDispatchMousePressed(10, 20, 1);
    ofDispatchMouseReleased(10, 20, 1);
  }
  for (auto& m : mouse) {
    ofUnsubscribe(hub.onMousePressed, &m, &MouseCounter::onMouse);
    ofUnsubscribe(hub.onMouseReleased, &m, &MouseCounter::onMouse);
  }
  // An item here is a press and release pair, so with 10 listeners one item covers 20 handler
  // calls.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchMousePressedReleased)->Arg(0)->Arg(1)->Arg(10);

}  // namespace
