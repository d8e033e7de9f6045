// A yardstick for the output benchmarks: the cheapest way Qt itself can
// show lines, a bare list widget with Qt's defaults. Only bench/ uses it.
#pragma once

#include <string>
#include <vector>

// Makes the bare list (shown, `width` x `height` pixels) hold `items`
// placeholder lines. Main thread.
void bench_bare_list_reset(int items, int width = 560, int height = 300);
// Appends each line at the end of the bare list, scrolls it to the end once
// and handles the events that follow (layout and one repaint). Main thread.
void bench_bare_list_insert(const std::vector<std::string>& lines);
// The same lines fed as a flood feeds them: a worker thread hands each line
// over through Qt's queue and pauses `pause_ms`, and the main thread runs its
// event loop (and the list repaints as Qt sees fit) until the last line is
// in and shown. Main thread.
void bench_bare_list_insert_paced(const std::vector<std::string>& lines, int pause_ms);
// Number of lines the bare list holds.
int bench_bare_list_count();
// Destroys the bare list; call before platform_shutdown.
void bench_bare_list_close();
