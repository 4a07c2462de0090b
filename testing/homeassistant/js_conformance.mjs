// Signs in to the fake with the official JavaScript client and follows its entities: prints
// READY once the first snapshot shows light.desk, and DONE once a pushed change reaches it.
import {
  createConnection,
  createLongLivedTokenAuth,
  subscribeEntities,
} from "home-assistant-js-websocket";

const [url, token] = process.argv.slice(2);
const connection = await createConnection({ auth: createLongLivedTokenAuth(url, token) });
console.log(`VERSION ${connection.haVersion}`);
let ready = false;
subscribeEntities(connection, (entities) => {
  const desk = entities["light.desk"];
  if (!desk) return;
  if (!ready) {
    ready = true;
    console.log(`READY ${desk.state} ${desk.attributes.friendly_name}`);
  } else if (desk.attributes.brightness === 200) {
    console.log(`DONE ${desk.state}`);
    connection.close();
    process.exit(0);
  }
});
