-- The feedback window: the native FeedBackUI binds the input and the send button (shown only
-- while there is something to send) and posts the text; the reply comes back as a notice.

if common then common.skin(self.transform) end
