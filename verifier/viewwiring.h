// Ties the result views to the scan road and the printed document: their
// updates in the order RefreshViews runs them, their clearing with the
// store, the pass/fail view's plug-in grid, the live static reflectance and
// the printed pages. Runs once the windows exist, and undone before they go.
#pragma once

class TVerifierProgram;

void ConnectResultViews(TVerifierProgram &program);
void DisconnectResultViews(TVerifierProgram &program);
