-- The about window: no behaviour of its own.

if common then common.skin(self.transform) end
