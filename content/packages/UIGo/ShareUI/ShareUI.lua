-- The share window over a fresh screenshot: the native ShareUI binds its buttons (one per
-- platform, the album and close) and reports each share to the Lua manager as a reward.

if common then common.skin(self.transform) end
