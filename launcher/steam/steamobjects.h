#pragma once
// The process-wide Steam objects: created by the launcher right after
// SteamAPI_Init succeeded, deleted when it exits. Null when absent. The two
// objects reach each other through here (a stored achievement uploads a fresh
// total; the total counts the achievements), and so do the script functions.

class SteamAchievements;
class SteamLeaderboards;

void SteamSetProcessObjects(SteamAchievements* achievements, SteamLeaderboards* leaderboards);
SteamAchievements* SteamProcessAchievements();
SteamLeaderboards* SteamProcessLeaderboards();
