// The program's frame: command line, error log, run loop, link pass and report.
#pragma once

// The report's width in columns.
extern int report_width;

// The whole run; returns the exit status.
int run_kobril(int argc, char** argv);
