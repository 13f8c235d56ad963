#pragma once

// How a writer's conversion ended: the output is complete; it failed (the reason went to the
// run, and no new output is left); or the run was stopped (what a stopped output holds is told
// by each writer).
enum class WriteResult { Done, Failed, Stopped };
