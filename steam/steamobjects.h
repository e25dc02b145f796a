#pragma once
// The process-wide Steam objects: created by the launcher right after
// SteamAPI_Init succeeded, deleted when it exits. Null when absent. The two
// objects reach each other through here (a stored achievement uploads a fresh
// total; the total counts the achievements), and so do the script functions.

class SteamAchievements;
class SteamLeaderboards;

// Makes the two objects reachable (not owned); null clears.
void SteamSetProcessObjects(SteamAchievements* achievements, SteamLeaderboards* leaderboards);
SteamAchievements* SteamProcessAchievements();
SteamLeaderboards* SteamProcessLeaderboards();

// The start-up and exit steps in one place, for the launcher and any other
// host: creates the leaderboards object and starts its look-ups, then the
// achievements object over Brisquel's 40-entry table (which requests the
// statistics), and registers both. Call after SteamAPI_Init succeeded; a
// second call does nothing.
void SteamCreateProcessObjects();
// Deletes the leaderboards object, then the achievements object (each
// unregisters from the service), if they were made by SteamCreateProcessObjects.
void SteamDeleteProcessObjects();
