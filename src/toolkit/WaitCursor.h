#pragma once
// The wait cursor shown around long operations. No counting: the first StopWaitCursor
// brings the arrow back, however many StartWaitCursor calls came before. Where no cursor
// can be made, nothing changes.
void StartWaitCursor();
void StopWaitCursor();
